#pragma once

#include <cstddef>
#include <cstdint>

#include "PictureLoadResult.h"

// Readers of Windows metafiles that render the records carrying bitmaps onto
// a white picture the size of the metafile in pixels (at 96 pixels per inch).
// Vector drawing records are stepped over. Records whose lengths run past the
// end of the file, a missing header and sizes past the limits are errors.

// A Windows Metafile, placeable (its bounding box gives the size) or not (its
// window extent, else the bitmaps' extent, gives the size). Bitmap records:
// StretchDIB, DIBStretchBlt, DIBBitBlt, SetDIBitsToDevice.
TPictureLoadResult DecodeWmf(const uint8_t* data, size_t size);

// An enhanced metafile: the size is its frame at 96 pixels per inch. Bitmap
// records: StretchDIBits, SetDIBitsToDevice, BitBlt, StretchBlt.
TPictureLoadResult DecodeEmf(const uint8_t* data, size_t size);
