#pragma once

#include <cstddef>
#include <cstdint>

#include "PictureLoadResult.h"

// Decodes the first image of a GIF file into a 24-bit picture the size of the
// logical screen (enlarged when the image reaches past it); the screen outside
// the image takes the background colour. Indices past the colour map read as
// black.
TPictureLoadResult DecodeGif(const uint8_t* data, size_t size);
