#pragma once

#include <cstddef>
#include <cstdint>

#include "PictureLoadResult.h"

// Decodes the largest image of an icon (or cursor) file into a 24-bit picture:
// the most pixels, then the most bits per pixel. Images may be bitmaps or PNG.
// The transparency mask is dropped with the alpha; when the largest image is
// damaged the next largest is tried.
TPictureLoadResult DecodeIco(const uint8_t* data, size_t size);
