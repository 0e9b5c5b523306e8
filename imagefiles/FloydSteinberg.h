#pragma once

#include <cstdint>
#include <vector>

#include "FrameBitmap.h"
#include "NearestColour.h"

// Floyd-Steinberg error diffusion of a 24-bit frame into `out` (Width x
// Height indices, rows top first), with the same sums and rounding as the
// other filters of MapToPalette; on the fastest kernel the processor runs.
void MapFloydSteinberg(const TFrameBitmap& frame, const std::vector<TPaletteEntry>& palette,
                       TNearestColour& lookup, uint8_t* out);
