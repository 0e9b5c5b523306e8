#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

struct TFrameSize {
    int Width = 0;
    int Height = 0;
};

// The size a JPEG's frame header declares, read from the first `size` bytes
// without decoding; nullopt when no frame header lies within them.
std::optional<TFrameSize> JpegFrameSize(const uint8_t* data, size_t size);
