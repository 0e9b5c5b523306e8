// fontconfig is loaded when the stamp first meets a character its own font
// lacks, not at program start: a stamp of Latin letters never needs it.
// These definitions stand in for the fontconfig functions the stamp calls
// and forward to the loaded library; without it there are no fallback fonts.
#include <fontconfig/fontconfig.h>

#include "LazyLibrary.h"

FOTELLO_LAZY_LIBRARY(FontconfigSymbol, "libfontconfig.so.1")

FOTELLO_FORWARD(FontconfigSymbol, FcConfig*, FcInitLoadConfigAndFonts, nullptr, (), ())
FOTELLO_FORWARD(FontconfigSymbol, void, FcConfigDestroy, void(), (FcConfig * config), (config))
FOTELLO_FORWARD(FontconfigSymbol, FcBool, FcConfigSubstitute, FcFalse,
                (FcConfig * config, FcPattern* pattern, FcMatchKind kind), (config, pattern, kind))
FOTELLO_FORWARD(FontconfigSymbol, void, FcDefaultSubstitute, void(), (FcPattern * pattern),
                (pattern))
FOTELLO_FORWARD(FontconfigSymbol, FcFontSet*, FcFontSort, nullptr,
                (FcConfig * config, FcPattern* pattern, FcBool trim, FcCharSet** characters,
                 FcResult* result),
                (config, pattern, trim, characters, result))
FOTELLO_FORWARD(FontconfigSymbol, void, FcFontSetDestroy, void(), (FcFontSet * set), (set))
FOTELLO_FORWARD(FontconfigSymbol, FcPattern*, FcNameParse, nullptr, (const FcChar8* name), (name))
FOTELLO_FORWARD(FontconfigSymbol, FcBool, FcPatternAddString, FcFalse,
                (FcPattern * pattern, const char* object, const FcChar8* text),
                (pattern, object, text))
FOTELLO_FORWARD(FontconfigSymbol, void, FcPatternDestroy, void(), (FcPattern * pattern), (pattern))
FOTELLO_FORWARD(FontconfigSymbol, FcResult, FcPatternGetCharSet, FcResultNoMatch,
                (const FcPattern* pattern, const char* object, int n, FcCharSet** characters),
                (pattern, object, n, characters))
FOTELLO_FORWARD(FontconfigSymbol, FcResult, FcPatternGetInteger, FcResultNoMatch,
                (const FcPattern* pattern, const char* object, int n, int* value),
                (pattern, object, n, value))
FOTELLO_FORWARD(FontconfigSymbol, FcResult, FcPatternGetString, FcResultNoMatch,
                (const FcPattern* pattern, const char* object, int n, FcChar8** text),
                (pattern, object, n, text))
FOTELLO_FORWARD(FontconfigSymbol, FcBool, FcCharSetHasChar, FcFalse,
                (const FcCharSet* characters, FcChar32 point), (characters, point))
