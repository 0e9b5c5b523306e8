#pragma once

#include <string_view>

#include "FrameBitmap.h"

// The stamp's typeface, rendered with FreeType from the font file itself: no
// GUI application, display or font database is needed, so the window and
// fotello-snap draw exactly the same pixels.

// Height of one line of stamp text in pixels.
int StampFontLineHeight();

// Width in pixels of `text` (UTF-8) in one line.
int StampFontTextWidth(std::string_view text);

// Draws `text` (UTF-8) in black with its line's top-left corner at (x, y),
// darkening the 24-bit frame by each glyph's coverage; whatever falls outside
// the frame is cut off. Without the font file nothing is drawn.
void DrawStampFontText(TFrameBitmap& frame, std::string_view text, int x, int y);
