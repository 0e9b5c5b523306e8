#include "JpegFrameSize.h"

namespace {
// Start-of-frame markers carry the size; C4, C8 and CC share the range but
// are tables and an extension.
bool IsStartOfFrame(uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}
// Markers that stand alone, without a length.
bool HasNoLength(uint8_t marker) {
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8);
}
}  // namespace

std::optional<TFrameSize> JpegFrameSize(const uint8_t* data, size_t size) {
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return std::nullopt;
    size_t at = 2;
    while (at + 4 <= size) {
        if (data[at] != 0xFF) return std::nullopt;
        const uint8_t marker = data[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (HasNoLength(marker)) {
            at += 2;
            continue;
        }
        const size_t length = (size_t(data[at + 2]) << 8) | data[at + 3];
        if (length < 2) return std::nullopt;
        if (IsStartOfFrame(marker)) {
            if (at + 9 > size) return std::nullopt;
            TFrameSize frame;
            frame.Height = (data[at + 5] << 8) | data[at + 6];
            frame.Width = (data[at + 7] << 8) | data[at + 8];
            return frame;
        }
        if (marker == 0xDA || marker == 0xD9) return std::nullopt;  // scan data before a frame
        at += 2 + length;
    }
    return std::nullopt;
}
