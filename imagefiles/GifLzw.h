#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Appends the LZW-coded image data of a GIF image to `out`: the minimum code
// size byte, the codes in data sub-blocks of up to 255 bytes, and the empty
// block that ends them. `indices` are palette indices below 1 << bitsPerPixel
// (1 to 8 bits); the dictionary starts afresh (a clear code) when it is full.
void AppendGifImageData(const uint8_t* indices, size_t count, int bitsPerPixel, std::vector<uint8_t>& out);
