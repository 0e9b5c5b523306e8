#include "IcoReader.h"

#include <algorithm>
#include <cstring>
#include <string>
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

// Icons are at most 256 x 256; some tools store 512 or 1024 pixel PNGs.
// Anything larger is a lie that would cost a full decode to find out.
constexpr int64_t kMaxIconSide = 1024;

const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

bool IsPng(const uint8_t* image, size_t available) {
    return available >= 8 && std::memcmp(image, kPngSignature, 8) == 0;
}

// The size an entry's own header claims, checked without decoding anything:
// empty when it is acceptable, else why not.
std::string ClaimError(const TIconEntry& entry, const uint8_t* data, size_t size) {
    if (entry.Offset >= size) return "an icon image starts past the end of the file";
    const uint8_t* image = data + entry.Offset;
    const size_t available = std::min<size_t>(entry.Bytes, size - entry.Offset);
    int64_t width = 0;
    int64_t height = 0;
    if (IsPng(image, available)) {
        if (available < 24) return "an icon image is cut off";
        const auto bigEndian = [](const uint8_t* p) {
            return int64_t{p[0]} << 24 | int64_t{p[1]} << 16 | int64_t{p[2]} << 8 | int64_t{p[3]};
        };
        width = bigEndian(image + 16);
        height = bigEndian(image + 20);
    } else {
        if (available < 12) return "an icon image is cut off";
        width = ReadI32(image + 4);
        height = ReadI32(image + 8);
        height = (height < 0 ? -height : height) / 2;  // the mask's rows are counted too
        if (ReadU32(image) == 12) {                    // the old core header
            width = ReadU16(image + 4);
            height = ReadU16(image + 6) / 2;
        }
    }
    if (width > kMaxIconSide || height > kMaxIconSide)
        return "an icon image claims " + std::to_string(width) + " x " + std::to_string(height) +
               " pixels, more than an icon holds";
    return {};
}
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
    // costs no more than a few decodes; and every one tried has had its size
    // checked before the first is decoded.
    constexpr size_t kMaxTries = 4;
    if (entries.size() > kMaxTries) entries.resize(kMaxTries);
    std::vector<TIconEntry> usable;
    std::string refused;
    for (const TIconEntry& entry : entries) {
        std::string error = ClaimError(entry, data, size);
        if (error.empty())
            usable.push_back(entry);
        else if (refused.empty())
            refused = std::move(error);
    }
    if (usable.empty()) return PictureError(refused);
    TPictureLoadResult first;
    for (size_t i = 0; i < usable.size(); ++i) {
        const TIconEntry& entry = usable[i];
        const uint8_t* image = data + entry.Offset;
        const size_t available = std::min<size_t>(entry.Bytes, size - entry.Offset);
        TPictureLoadResult result = IsPng(image, available)
                                        ? DecodePng(image, available)
                                        : DecodePackedDib(image, available, true);
        if (result.Ok) return result;
        if (i == 0) first = std::move(result);
    }
    return first;
}
