#pragma once

#include <cstdint>
#include <vector>

#include "FrameBitmap.h"

// Encodes the frame as a baseline JFIF file at the given quality (clamped to
// 1..100), the library's defaults otherwise. Throws TImageWriteError.
std::vector<uint8_t> EncodeJpeg(const TFrameBitmap& frame, int quality);
