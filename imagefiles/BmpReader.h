#pragma once

#include <cstddef>
#include <cstdint>

#include "PictureLoadResult.h"

// Readers of Windows bitmaps into 24-bit pictures: 1, 4, 8, 16, 24 and 32 bits,
// bottom-up and top-down rows, RLE4 and RLE8, bit fields, the 12-byte OS/2 and
// the 40- to 124-byte Windows headers, and embedded JPEG or PNG data.

// A BMP file.
TPictureLoadResult DecodeBmp(const uint8_t* data, size_t size);

// A bitmap given as its information header with the colour table after it
// (`info`, `infoSize` bytes) and its pixel data (`bits`, `bitsSize` bytes).
// With `icon` set the header's height counts an icon's colour rows and its
// mask rows, and only the colour rows are read.
TPictureLoadResult DecodeDib(const uint8_t* info, size_t infoSize, const uint8_t* bits, size_t bitsSize,
                             bool icon = false);

// A packed bitmap: header, colour table and pixel data back to back, as in
// metafile records and icons.
TPictureLoadResult DecodePackedDib(const uint8_t* data, size_t size, bool icon = false);

// Width x height that a bitmap's information header claims (its colour rows
// for an icon); 0 when the header cannot be read.
uint64_t DibPixelCount(const uint8_t* info, size_t size, bool icon = false);

// Bytes taken by the header and colour table (or bit fields) of a packed
// bitmap, where its pixel data starts; 0 when the header cannot be read.
size_t PackedDibPixelOffset(const uint8_t* data, size_t size);
