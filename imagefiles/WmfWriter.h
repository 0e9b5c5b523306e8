#pragma once

#include <cstdint>
#include <vector>

#include "FrameBitmap.h"

// Encodes the picture as a placeable Windows Metafile: the 22-byte placeable
// header (key 0x9AC6CDD7, bounding box 0, 0, width, height at 96 units per
// inch, checksum), the metafile header, a window origin and extent of the
// picture's size, one StretchDIB record that draws the picture, at its own
// depth, unscaled at (0, 0), and the end record. Throws TImageWriteError for an
// empty picture or one wider or taller than 32767 pixels.
std::vector<uint8_t> EncodeWmf(const TFrameBitmap& picture);
