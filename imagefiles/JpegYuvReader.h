#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "Yuv420Frame.h"

// Decodes a YCbCr or greyscale JPEG of exactly width x height (both even)
// straight into 4:2:0 planes, with no round trip through RGB: the planes of
// a 4:2:0 file are taken as they are, the chroma of 4:2:2, 4:4:0 and 4:4:4
// files is averaged down. Nothing when the file has another size, colour
// space or sampling, or is damaged: the caller then reads it the ordinary way.
std::optional<TYuv420Frame> DecodeJpegToYuv420(const uint8_t* data, size_t size, int width,
                                               int height);
