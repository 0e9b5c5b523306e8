// HarfBuzz is loaded when the first stamp is laid out, not at program start:
// a run that stamps nothing (--version, a stamp switched off) never needs
// it. These definitions stand in for the HarfBuzz functions the stamp calls
// and forward to the loaded library; without it the stamp has no glyphs.
#include <hb-ft.h>
#include <hb.h>

#include "LazyLibrary.h"

// Defines HarfbuzzSymbol in an unnamed namespace. Its function-static handle means
// libharfbuzz.so.0 is opened at most once, on the first look-up, with every symbol bound at once
// (RTLD_NOW) and kept out of the global namespace (RTLD_LOCAL). A failed open is not retried, and
// every later look-up then returns null. Each forwarder below likewise resolves its own symbol
// once into a static. Without it, creators return nullptr, void calls do nothing,
// hb_language_from_string gives HB_LANGUAGE_INVALID, the category look-up gives unassigned and the
// script look-up gives unknown.
FOTELLO_LAZY_LIBRARY(HarfbuzzSymbol, "libharfbuzz.so.0")

FOTELLO_FORWARD(HarfbuzzSymbol, hb_buffer_t*, hb_buffer_create, nullptr, (), ())
FOTELLO_FORWARD(HarfbuzzSymbol, void, hb_buffer_destroy, void(), (hb_buffer_t * buffer), (buffer))
FOTELLO_FORWARD(HarfbuzzSymbol, void, hb_buffer_clear_contents, void(), (hb_buffer_t * buffer),
                (buffer))
FOTELLO_FORWARD(HarfbuzzSymbol, void, hb_buffer_add_utf32, void(),
                (hb_buffer_t * buffer, const uint32_t* text, int length, unsigned int offset,
                 int itemLength),
                (buffer, text, length, offset, itemLength))
FOTELLO_FORWARD(HarfbuzzSymbol, void, hb_buffer_set_direction, void(),
                (hb_buffer_t * buffer, hb_direction_t direction), (buffer, direction))
FOTELLO_FORWARD(HarfbuzzSymbol, void, hb_buffer_set_flags, void(),
                (hb_buffer_t * buffer, hb_buffer_flags_t flags), (buffer, flags))
FOTELLO_FORWARD(HarfbuzzSymbol, void, hb_buffer_set_language, void(),
                (hb_buffer_t * buffer, hb_language_t language), (buffer, language))
FOTELLO_FORWARD(HarfbuzzSymbol, void, hb_buffer_set_script, void(),
                (hb_buffer_t * buffer, hb_script_t script), (buffer, script))
FOTELLO_FORWARD(HarfbuzzSymbol, hb_glyph_info_t*, hb_buffer_get_glyph_infos, nullptr,
                (hb_buffer_t * buffer, unsigned int* length), (buffer, length))
FOTELLO_FORWARD(HarfbuzzSymbol, hb_glyph_position_t*, hb_buffer_get_glyph_positions, nullptr,
                (hb_buffer_t * buffer, unsigned int* length), (buffer, length))
FOTELLO_FORWARD(HarfbuzzSymbol, void, hb_shape, void(),
                (hb_font_t * font, hb_buffer_t* buffer, const hb_feature_t* features,
                 unsigned int count),
                (font, buffer, features, count))
FOTELLO_FORWARD(HarfbuzzSymbol, hb_font_t*, hb_ft_font_create_referenced, nullptr, (FT_Face face),
                (face))
FOTELLO_FORWARD(HarfbuzzSymbol, void, hb_ft_font_set_load_flags, void(),
                (hb_font_t * font, int flags), (font, flags))
FOTELLO_FORWARD(HarfbuzzSymbol, void, hb_font_destroy, void(), (hb_font_t * font), (font))
FOTELLO_FORWARD(HarfbuzzSymbol, hb_language_t, hb_language_from_string, HB_LANGUAGE_INVALID,
                (const char* text, int length), (text, length))
FOTELLO_FORWARD(HarfbuzzSymbol, hb_unicode_funcs_t*, hb_unicode_funcs_get_default, nullptr, (), ())
FOTELLO_FORWARD(HarfbuzzSymbol, hb_unicode_general_category_t, hb_unicode_general_category,
                HB_UNICODE_GENERAL_CATEGORY_UNASSIGNED,
                (hb_unicode_funcs_t * functions, hb_codepoint_t point), (functions, point))
FOTELLO_FORWARD(HarfbuzzSymbol, hb_script_t, hb_unicode_script, HB_SCRIPT_UNKNOWN,
                (hb_unicode_funcs_t * functions, hb_codepoint_t point), (functions, point))
