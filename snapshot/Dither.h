#pragma once

#include <cstdint>
#include <vector>

#include "FrameBitmap.h"

// How pixels are mapped to a palette: to the nearest colour alone, or to the
// nearest colour with the error diffused to the neighbours by one of the
// classic filters (rows scanned top to bottom, left to right).
enum class TDitherMode { Nearest, FloydSteinberg, Stucki, Sierra, JaJuNi, SteveArche, Burkes };

// Finds the nearest palette entry (squared RGB distance; the lowest index wins
// a tie, as with NearestPaletteIndex) through a lazily built table of the
// entries that can be nearest within each 8 x 8 x 8 cell of the colour cube.
class TNearestColour {
public:
    explicit TNearestColour(const std::vector<TPaletteEntry>& palette);
    int Nearest(int blue, int green, int red);

private:
    int BuildCell(int cell);

    std::vector<int> Blue_, Green_, Red_;
    std::vector<int32_t> CellStart_;  // offset into Candidates_, -1 until built
    std::vector<uint8_t> Candidates_;  // per cell: count, then indices
};

// Maps every pixel of a 24-bit frame to an index into `palette` (1 to 256
// entries); returns Width x Height indices, rows top first.
std::vector<uint8_t> MapToPalette(const TFrameBitmap& frame, const std::vector<TPaletteEntry>& palette,
                                  TDitherMode mode);
