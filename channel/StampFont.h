#pragma once

#include <string_view>

#include "FrameBitmap.h"
#include "StampShaper.h"

// The stamp's typeface, rendered with FreeType from the font files
// themselves: no GUI application, display or toolkit font database is
// needed, so the window and fotello-snap draw exactly the same pixels.
// Characters that the stamp's own font lacks come from fontconfig's
// fallback fonts (see StampFonts.h), shaped as StampShaper.h says.

// Height of one line of stamp text in pixels.
int StampFontLineHeight();

// Width in pixels of `text` (UTF-8) in one line.
int StampFontTextWidth(std::string_view text);

// Draws `text` (UTF-8) in black with its line's top-left corner at (x, y),
// darkening the 24-bit frame by each glyph's coverage; whatever falls outside
// the frame is cut off. Without any font nothing is drawn.
void DrawStampFontText(TFrameBitmap& frame, std::string_view text, int x, int y);

// The area a laid-out line covers, relative to its top-left corner: its
// advance and line height, and wherever a glyph reaches beyond them (an
// Arabic tail, a Thai mark over a tall letter). Right and Bottom are past
// the last column and row.
struct TStampBox {
    int Left, Top, Right, Bottom;
};
TStampBox StampInkBox(const TStampLayout& layout);

// The same for a line laid out already.
void DrawStampLayout(TFrameBitmap& frame, const TStampLayout& layout, int x, int y);
