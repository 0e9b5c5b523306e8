#pragma once

#include <vector>

#include "FrameBitmap.h"

// The fixed palettes of the picture writers.

// The 16 standard colours of a 4-bit bitmap: black, maroon, green, olive,
// navy, purple, teal, silver, grey, red, lime, yellow, blue, fuchsia, aqua,
// white.
const std::vector<TPaletteEntry>& StandardPalette16();

// The 20 static colours of the system palette: its first ten and last ten
// entries, in that order.
const std::vector<TPaletteEntry>& StaticSystemColours20();

// All 216 combinations of the levels 0, 51, 102, 153, 204, 255 of red, green
// and blue (red varying slowest).
const std::vector<TPaletteEntry>& NetscapePalette216();

// The 256-colour halftone palette: the first ten static colours, the 216-colour
// cube, twenty further greys, the last ten static colours.
const std::vector<TPaletteEntry>& HalftonePalette256();
