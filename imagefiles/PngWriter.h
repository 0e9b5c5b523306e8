#pragma once

#include <cstdint>
#include <vector>

#include "FrameBitmap.h"

// Encodes the frame as a PNG file: 8 bits per sample RGB, not interlaced,
// deflate level 7, every row filtered with the Sub filter. Throws
// TImageWriteError.
std::vector<uint8_t> EncodePng(const TFrameBitmap& frame);
