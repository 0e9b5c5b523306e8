#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "PictureLoadResult.h"

// Bounds that every picture reader applies before it allocates, so that a
// file that lies about its size fails with an error instead of asking for
// gigabytes.
constexpr int kMaxPictureSide = 30000;
constexpr uint64_t kMaxPicturePixels = 100'000'000;  // 300 MB at 24 bits

// Pixels a format can plausibly hold per byte of file, at the best compression
// it reaches in practice; a header that claims more is taken as a lie.
constexpr uint64_t kPixelsPerByteBmpRle = 1024;
constexpr uint64_t kPixelsPerByteGif = 4096;
constexpr uint64_t kPixelsPerBytePng = 10000;
constexpr uint64_t kPixelsPerByteJpeg = 1000;
constexpr uint64_t kPixelsPerByteMetafile = 1024;

// Checks width x height against the side and pixel limits and against what
// `dataSize` bytes can hold at `pixelsPerByte`. Fills `error` when it fails.
inline bool PictureSizeAcceptable(int64_t width, int64_t height, uint64_t dataSize,
                                  uint64_t pixelsPerByte, std::string& error) {
    if (width <= 0 || height <= 0) {
        error = "the picture has no pixels (" + std::to_string(width) + " x " +
                std::to_string(height) + ")";
        return false;
    }
    if (width > kMaxPictureSide || height > kMaxPictureSide ||
        static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > kMaxPicturePixels) {
        error = "the picture is too large (" + std::to_string(width) + " x " +
                std::to_string(height) + ")";
        return false;
    }
    const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    if (pixelsPerByte != 0 && pixels / pixelsPerByte > dataSize) {
        error = "the file is too short for a picture of " + std::to_string(width) + " x " +
                std::to_string(height);
        return false;
    }
    return true;
}

// Little-endian reads from a buffer whose bounds the caller has checked.
inline uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline int16_t ReadI16(const uint8_t* p) { return static_cast<int16_t>(ReadU16(p)); }
inline uint32_t ReadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline int32_t ReadI32(const uint8_t* p) { return static_cast<int32_t>(ReadU32(p)); }

// A failed load with its reason, and a successful one.
inline TPictureLoadResult PictureError(std::string text) {
    TPictureLoadResult result;
    result.Error = std::move(text);
    return result;
}
inline TPictureLoadResult PictureLoaded(TFrameBitmap picture) {
    TPictureLoadResult result;
    result.Ok = true;
    result.Picture = std::move(picture);
    return result;
}
