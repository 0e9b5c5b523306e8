#pragma once

#include <cstddef>
#include <cstdint>

#include "PictureLoadResult.h"

// Decodes a PNG file of any colour type, depth and interlacing into a 24-bit
// picture; 16-bit samples are cut to 8 and alpha is dropped.
TPictureLoadResult DecodePng(const uint8_t* data, size_t size);
