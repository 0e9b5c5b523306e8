#pragma once

#include <cstddef>
#include <cstdint>

#include "PictureLoadResult.h"

// Decodes a JPEG file (baseline or progressive; greyscale, YCbCr, RGB, CMYK or
// YCCK) into a 24-bit picture. Damaged entropy data that the library can
// step over gives a picture; anything fatal gives an error.
TPictureLoadResult DecodeJpeg(const uint8_t* data, size_t size);
