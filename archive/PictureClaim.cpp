/*
 * Reads a picture file's first 32 bytes and takes width and height from fixed header positions for
 * PNG, GIF and BMP. For JPEG it walks the segments until it reaches a frame header. Area
 * multiplies the absolute values of the two sides.
 */
#include "PictureClaim.h"

#include <array>
#include <cstring>
#include <fstream>

namespace {
uint32_t BigEndian(const uint8_t* p, int bytes) {
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value = value << 8 | p[i];
    return value;
}
uint32_t LittleEndian(const uint8_t* p, int bytes) {
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | p[i];
    return value;
}
uint64_t Area(int64_t width, int64_t height) {
    return static_cast<uint64_t>(width < 0 ? -width : width) *
           static_cast<uint64_t>(height < 0 ? -height : height);
}

// Walks the JPEG's segments to its frame header.
std::optional<uint64_t> JpegPixels(std::ifstream& in) {
    // This skips the 2-byte start-of-image marker that ClaimedPixels already checked.
    in.seekg(2);
    // At most 1000 segments are walked, so a file that never reaches a frame header ends the
    // search.
    for (int segments = 0; segments < 1000; ++segments) {
        uint8_t marker[4];
        if (!in.read(reinterpret_cast<char*>(marker), 4) || marker[0] != 0xFF) return std::nullopt;
        const uint8_t type = marker[1];
        const uint32_t length = BigEndian(marker + 2, 2);
        if (length < 2) return std::nullopt;
        // The SOF markers C0 to CF, leaving out C4, C8 and CC, which are not frame headers.
        const bool frame =
            type >= 0xC0 && type <= 0xCF && type != 0xC4 && type != 0xC8 && type != 0xCC;
        if (frame) {
            uint8_t header[5];
            if (!in.read(reinterpret_cast<char*>(header), 5)) return std::nullopt;
            // A frame header starts with one precision byte, then the height, then the width.
            return Area(BigEndian(header + 3, 2), BigEndian(header + 1, 2));
        }
        // Seeking past the end makes the next read fail, which returns nothing.
        in.seekg(length - 2, std::ios::cur);
    }
    return std::nullopt;
}
}  // namespace

std::optional<uint64_t> ClaimedPixels(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::array<uint8_t, 32> head{};
    // A file shorter than 32 bytes gives nothing, whatever its format.
    if (!in.read(reinterpret_cast<char*>(head.data()), head.size())) return std::nullopt;
    const uint8_t* h = head.data();
    if (std::memcmp(h, "\x89PNG\r\n\x1a\n", 8) == 0)
        return Area(BigEndian(h + 16, 4), BigEndian(h + 20, 4));
    if (std::memcmp(h, "GIF8", 4) == 0) return Area(LittleEndian(h + 6, 2), LittleEndian(h + 8, 2));
    if (h[0] == 'B' && h[1] == 'M') {
        // A 12-byte information header has 16-bit sizes; the larger ones have signed 32-bit sizes,
        // where a negative height means rows stored top-down.
        if (LittleEndian(h + 14, 4) == 12)
            return Area(LittleEndian(h + 18, 2), LittleEndian(h + 20, 2));
        return Area(static_cast<int32_t>(LittleEndian(h + 18, 4)),
                    static_cast<int32_t>(LittleEndian(h + 22, 4)));
    }
    if (h[0] == 0xFF && h[1] == 0xD8) return JpegPixels(in);
    return std::nullopt;
}
