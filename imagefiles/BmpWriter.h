#pragma once

#include <cstdint>
#include <vector>

#include "FrameBitmap.h"

// Depth in bits of a BMP pixel-format setting (the entries "4 bit", "8 bit",
// "15 bit", "16 bit", "24 bit", "32 bit" numbered 0 to 5); 0 for any other value.
int BmpBitsForSetting(int bmpPixelFormat);

// The frame at a BMP depth: 4 bits with the 16 standard colours, 8 bits with
// the halftone palette (each pixel the nearest entry), 15, 16, 24 or 32 bits
// direct. A frame already at that depth comes back unchanged, palette and all.
TFrameBitmap FrameAtBmpDepth(const TFrameBitmap& frame, int bitsPerPixel);

// A packed device-independent bitmap of the picture at its own depth: 40-byte
// information header, then the colour table (2^bits entries at 1, 4 and 8
// bits) or, at 16 bits, the bit fields red 0xF800, green 0x07E0, blue 0x001F,
// then the rows bottom-up, each padded to four bytes. 15 bits is stored as 16
// bits of 5-5-5 without bit fields; at 32 bits the unused fourth byte is 255.
// Throws TImageWriteError for an empty picture.
std::vector<uint8_t> EncodeDib(const TFrameBitmap& picture);

// A BMP file: the 14-byte file header followed by EncodeDib's bitmap.
std::vector<uint8_t> EncodeBmp(const TFrameBitmap& picture);
