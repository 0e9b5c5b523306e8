#pragma once

#include <cstdint>
#include <vector>

#include "FrameBitmap.h"
#include "NearestColour.h"

// How pixels are mapped to a palette: to the nearest colour alone, or to the
// nearest colour with the error diffused to the neighbours by one of the
// classic filters (rows scanned top to bottom, left to right).
enum class TDitherMode { Nearest, FloydSteinberg, Stucki, Sierra, JaJuNi, SteveArche, Burkes };

// Maps every pixel of a 24-bit frame to an index into `palette` (1 to 256
// entries); returns Width x Height indices, rows top first.
std::vector<uint8_t> MapToPalette(const TFrameBitmap& frame, const std::vector<TPaletteEntry>& palette,
                                  TDitherMode mode);
