/*
 * Wraps a DIB of the picture from EncodeDib in a placeable Windows Metafile held in memory. It
 * writes four parts in order: the 22-byte placeable header with its XOR checksum, the 18-byte
 * metafile header, the window origin and extent records, and one StretchDIB record that carries
 * the whole DIB. It ends with the three-word end record. The metafile's total size is only known
 * at the end, so the header's size field is patched last; sizes inside the metafile count 16-bit
 * words.
 */
#include "WmfWriter.h"

#include <algorithm>

#include "BmpWriter.h"
#include "ByteAppender.h"
#include "ImageWriteError.h"

namespace {
constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr uint16_t kUnitsPerInch = 96;
constexpr uint16_t kSetWindowOrg = 0x020B, kSetWindowExt = 0x020C, kStretchDib = 0x0F43;
constexpr uint32_t kSrcCopy = 0x00CC0020;
constexpr uint16_t kDibRgbColours = 0;
}  // namespace

std::vector<uint8_t> EncodeWmf(const TFrameBitmap& picture) {
    if (picture.IsEmpty()) throw TImageWriteError("The picture is empty: nothing to write");
    // Sizes are written as 16-bit words and metafile coordinates are signed, so 32767 is the
    // largest size that fits.
    if (picture.Width() > 32767 || picture.Height() > 32767)
        throw TImageWriteError("The picture is too large for a metafile");
    const unsigned width = static_cast<unsigned>(picture.Width());
    const unsigned height = static_cast<unsigned>(picture.Height());
    const std::vector<uint8_t> dib = EncodeDib(picture);

    std::vector<uint8_t> out;
    out.reserve(dib.size() + 80);
    AppendU32(out, kPlaceableKey);
    AppendU16(out, 0);  // handle
    AppendU16(out, 0);  // bounding box: left, top, right, bottom
    AppendU16(out, 0);
    AppendU16(out, width);
    AppendU16(out, height);
    AppendU16(out, kUnitsPerInch);
    AppendU32(out, 0);  // reserved
    uint16_t checksum = 0;
    // The checksum is the XOR of the ten words before it, each read low byte first: bytes 0 to 19,
    // the whole placeable header except the checksum itself.
    for (size_t i = 0; i < 20; i += 2) checksum ^= static_cast<uint16_t>(out[i] | (out[i + 1] << 8));
    AppendU16(out, checksum);

    const size_t metafileStart = out.size();
    // A StretchDIB record is 28 bytes of size, function and ten parameter words, followed by the
    // DIB. For example, a 1000-byte DIB makes (28 + 1000) / 2 = 514 words. The header's
    // largest-record field takes this value, or 5 for the window records if that is larger.
    const uint32_t stretchWords = static_cast<uint32_t>((28 + dib.size()) / 2);
    AppendU16(out, 1);       // in memory
    AppendU16(out, 9);       // header words
    AppendU16(out, 0x0300);  // version
    AppendU32(out, 0);       // size in words, below
    AppendU16(out, 0);       // objects
    AppendU32(out, std::max<uint32_t>(stretchWords, 5));
    AppendU16(out, 0);  // unused

    AppendU32(out, 5);
    AppendU16(out, kSetWindowOrg);
    AppendU16(out, 0);  // y
    AppendU16(out, 0);  // x
    AppendU32(out, 5);
    AppendU16(out, kSetWindowExt);
    AppendU16(out, height);
    AppendU16(out, width);

    AppendU32(out, stretchWords);
    AppendU16(out, kStretchDib);
    AppendU32(out, kSrcCopy);
    AppendU16(out, kDibRgbColours);
    AppendU16(out, height);  // source height, width, y, x
    AppendU16(out, width);
    AppendU16(out, 0);
    AppendU16(out, 0);
    AppendU16(out, height);  // destination height, width, y, x
    AppendU16(out, width);
    AppendU16(out, 0);
    AppendU16(out, 0);
    out.insert(out.end(), dib.begin(), dib.end());

    AppendU32(out, 3);  // end of file
    AppendU16(out, 0);
    // The size field sits 6 bytes into the metafile header, after the type, header-size and
    // version words. It counts words from the metafile header to the end, leaving out the
    // placeable header.
    PutU32(out, metafileStart + 6, static_cast<uint32_t>((out.size() - metafileStart) / 2));
    return out;
}
