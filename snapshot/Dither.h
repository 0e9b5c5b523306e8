#pragma once

#include <cstdint>
#include <vector>

#include "FrameBitmap.h"

// How pixels are mapped to a palette: to the nearest colour alone, or to the
// nearest colour with the error diffused to the neighbours by one of the
// classic filters (rows scanned top to bottom, left to right).
enum class TDitherMode { Nearest, FloydSteinberg, Stucki, Sierra, JaJuNi, SteveArche, Burkes };

// Finds the nearest palette entry (squared RGB distance, the lowest index
// winning a tie) at 6 bits per channel: each 4 x 4 x 4 cell of the colour
// cube maps to the entry nearest to the cell's centre, worked out the first
// time the cell is met from the short list of entries that can be nearest
// anywhere in the 16 x 16 x 16 cell around it. A colour thus gets an entry at
// most 5.2 units of distance (twice the reach of a cell's centre) farther
// than the exact nearest, at a small part of the cost of an exact search.
class TNearestColour {
public:
    explicit TNearestColour(const std::vector<TPaletteEntry>& palette);
    int Nearest(int blue, int green, int red) {
        const int cell = ((red >> 2) << 12) | ((green >> 2) << 6) | (blue >> 2);
        const int index = Map_[cell];
        return index >= 0 ? index : Build(cell);
    }

private:
    int Build(int cell);
    int32_t BuildCoarse(int cell);

    std::vector<int> Blue_, Green_, Red_;
    std::vector<int16_t> Map_;           // entry per 4 x 4 x 4 cell, -1 until built
    std::vector<int32_t> CoarseStart_;   // offsets into Lists_, -1 until built
    std::vector<uint8_t> Lists_;         // per list: count - 1, then indices
};

// Maps every pixel of a 24-bit frame to an index into `palette` (1 to 256
// entries); returns Width x Height indices, rows top first.
std::vector<uint8_t> MapToPalette(const TFrameBitmap& frame, const std::vector<TPaletteEntry>& palette,
                                  TDitherMode mode);
