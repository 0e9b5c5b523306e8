#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "FrameBitmap.h"

// Uncompressed baseline TIFF of one picture: little-endian, one image, one
// strip, 87.7 dots per inch. 1-bit pictures are written bilevel (0 black),
// 4- and 8-bit ones with their colour map, 24- and 32-bit ones as RGB.

// The whole TIFF file of the picture. Empty when there is nothing to write:
// no pixels, or a depth other than 1, 4, 8, 24 and 32.
std::vector<uint8_t> BitmapToTiffStream(const TFrameBitmap& bitmap);

// Writes the TIFF file of the picture through a temporary file renamed over
// `fileName`. Throws std::system_error when the file cannot be written and
// TImageWriteError when the picture gives no TIFF; in both cases an existing
// file of that name is left as it was.
void BitmapToTiffFile(const std::string& fileName, const TFrameBitmap& bitmap);
