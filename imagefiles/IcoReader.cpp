#include "IcoReader.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "BmpReader.h"
#include "PictureLimits.h"
#include "PngReader.h"

namespace {
struct TIconEntry {
    uint64_t Pixels = 0;
    int Bits = 0;
    uint32_t Offset = 0;
    uint32_t Bytes = 0;
};
}  // namespace

TPictureLoadResult DecodeIco(const uint8_t* data, size_t size) {
    if (size < 6 || ReadU16(data) != 0 || (ReadU16(data + 2) != 1 && ReadU16(data + 2) != 2))
        return PictureError("not an icon file");
    const size_t count = ReadU16(data + 4);
    if (count == 0) return PictureError("the icon file holds no image");
    if (6 + 16 * count > size) return PictureError("the icon directory runs past the end");

    std::vector<TIconEntry> entries;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = data + 6 + 16 * i;
        TIconEntry entry;
        entry.Pixels = static_cast<uint64_t>(e[0] ? e[0] : 256) * (e[1] ? e[1] : 256);
        entry.Bits = ReadU16(e + 6);
        entry.Bytes = ReadU32(e + 8);
        entry.Offset = ReadU32(e + 12);
        entries.push_back(entry);
    }
    std::stable_sort(entries.begin(), entries.end(), [](const TIconEntry& a, const TIconEntry& b) {
        return a.Pixels != b.Pixels ? a.Pixels > b.Pixels : a.Bits > b.Bits;
    });

    // A few tries only, so that a directory of thousands of broken entries
    // costs no more than a few decodes.
    constexpr size_t kMaxTries = 4;
    TPictureLoadResult first;
    for (size_t i = 0; i < entries.size() && i < kMaxTries; ++i) {
        const TIconEntry& entry = entries[i];
        TPictureLoadResult result;
        if (entry.Offset >= size) {
            result = PictureError("an icon image starts past the end of the file");
        } else {
            const uint8_t* image = data + entry.Offset;
            const size_t available = std::min<size_t>(entry.Bytes, size - entry.Offset);
            static constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
            if (available >= 8 && std::memcmp(image, kPngSignature, 8) == 0)
                result = DecodePng(image, available);
            else
                result = DecodePackedDib(image, available, true);
        }
        if (result.Ok) return result;
        if (i == 0) first = std::move(result);
    }
    return first;
}
