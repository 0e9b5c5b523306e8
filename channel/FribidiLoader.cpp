// FriBidi is loaded when the first stamp is laid out, not at program start:
// a run that stamps nothing never needs it. These definitions stand in for
// the FriBidi functions the stamp calls and forward to the loaded library;
// without it every character counts as left-to-right.
#include <fribidi.h>

#include <algorithm>

#include "LazyLibrary.h"

FOTELLO_LAZY_LIBRARY(FribidiSymbol, "libfribidi.so.0")

extern "C" void fribidi_get_bidi_types(const FriBidiChar* text, const FriBidiStrIndex length,
                                       FriBidiCharType* types) {
    static const auto function = reinterpret_cast<decltype(&fribidi_get_bidi_types)>(
        FribidiSymbol("fribidi_get_bidi_types"));
    if (function)
        function(text, length, types);
    else
        std::fill(types, types + length, FRIBIDI_TYPE_LTR);
}

extern "C" void fribidi_get_bracket_types(const FriBidiChar* text, const FriBidiStrIndex length,
                                          const FriBidiCharType* types,
                                          FriBidiBracketType* brackets) {
    static const auto function = reinterpret_cast<decltype(&fribidi_get_bracket_types)>(
        FribidiSymbol("fribidi_get_bracket_types"));
    if (function)
        function(text, length, types, brackets);
    else
        std::fill(brackets, brackets + length, FRIBIDI_NO_BRACKET);
}

extern "C" FriBidiLevel fribidi_get_par_embedding_levels_ex(const FriBidiCharType* types,
                                                            const FriBidiBracketType* brackets,
                                                            const FriBidiStrIndex length,
                                                            FriBidiParType* direction,
                                                            FriBidiLevel* levels) {
    static const auto function = reinterpret_cast<decltype(&fribidi_get_par_embedding_levels_ex)>(
        FribidiSymbol("fribidi_get_par_embedding_levels_ex"));
    if (function) return function(types, brackets, length, direction, levels);
    std::fill(levels, levels + length, FriBidiLevel{0});
    return 1;
}
