/*
 * Writes pictures as bitmaps with a 40-byte header, either bare (EncodeDib) or behind the 14-byte
 * BMP file header (EncodeBmp). AppendDib does the work for both: it checks the size, writes the
 * header, then the bit fields or the colour table, then copies the rows bottom-up into zero-padded
 * strides. EncodeBmp writes a zero file size and fills it in with PutU32 once the buffer is
 * complete. BmpBitsForSetting and FrameAtBmpDepth turn a depth setting into the frame that is
 * written.
 */
#include "BmpWriter.h"

#include <cstring>
#include <limits>

#include "ByteAppender.h"
#include "ImageWriteError.h"
#include "Palettes.h"

int BmpBitsForSetting(int bmpPixelFormat) {
    static constexpr int bits[] = {4, 8, 15, 16, 24, 32};
    // Settings out of range, negative ones included, give 0.
    return bmpPixelFormat >= 0 && bmpPixelFormat < 6 ? bits[bmpPixelFormat] : 0;
}

TFrameBitmap FrameAtBmpDepth(const TFrameBitmap& frame, int bitsPerPixel) {
    // A frame already at that depth is returned as a copy, palette and all.
    if (frame.PixelFormat() == bitsPerPixel) return frame;
    switch (bitsPerPixel) {
        case 4: return ConvertFrom24Bit(frame, 4, StandardPalette16());
        case 8: return ConvertFrom24Bit(frame, 8, HalftonePalette256());
        case 24: return ConvertTo24Bit(frame);
        default: return ConvertFrom24Bit(frame, bitsPerPixel);
    }
}

namespace {
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kBiRgb = 0, kBiBitFields = 3;
constexpr int32_t kPixelsPerMetre = 3780;  // 96 dots per inch
}  // namespace

namespace {
// 16 bits takes three 4-byte masks; paletted depths take 4 bytes per entry, so 8 bits gives 1024;
// other depths take nothing.
uint32_t TableSize(int bits) { return bits == 16 ? 12 : (bits <= 8 ? (4u << bits) : 0); }

// Appends the information header, the table and the rows; `headroom` is the
// room reserved for what the caller puts before them.
void AppendDib(std::vector<uint8_t>& out, const TFrameBitmap& picture, size_t headroom) {
    if (picture.IsEmpty()) throw TImageWriteError("The picture is empty: nothing to write");
    const int bits = picture.PixelFormat();
    // 15-bit pixels are stored in 16-bit words without bit fields, which readers take as 5-5-5.
    const int storedBits = bits == 15 ? 16 : bits;
    const uint64_t stride = ((static_cast<uint64_t>(picture.Width()) * storedBits + 31) / 32) * 4;
    const uint64_t imageSize = stride * static_cast<uint64_t>(picture.Height());
    const uint32_t tableEntries = bits <= 8 ? (1u << bits) : 0;
    const uint32_t tableSize = TableSize(bits);
    // Summed in 64 bits, so a picture whose file would pass 4 GiB is refused rather than wrapped
    // in the 32-bit size fields.
    if (imageSize + kInfoHeaderSize + tableSize + kFileHeaderSize > std::numeric_limits<uint32_t>::max())
        throw TImageWriteError("The picture is too large for a bitmap file");

    // Reserves the caller's headroom too, so the caller's bytes and the bitmap fit in one
    // allocation.
    out.reserve(headroom + kInfoHeaderSize + tableSize + imageSize);
    AppendU32(out, kInfoHeaderSize);
    AppendU32(out, static_cast<uint32_t>(picture.Width()));
    AppendU32(out, static_cast<uint32_t>(picture.Height()));
    AppendU16(out, 1);  // planes
    AppendU16(out, storedBits);
    // Only true 16 bits uses bit fields, with the 5-6-5 masks that follow.
    AppendU32(out, bits == 16 ? kBiBitFields : kBiRgb);
    AppendU32(out, static_cast<uint32_t>(imageSize));
    AppendU32(out, kPixelsPerMetre);
    AppendU32(out, kPixelsPerMetre);
    AppendU32(out, tableEntries);  // colours used: said outright, as some readers need
    AppendU32(out, 0);  // important colours: all
    if (bits == 16) {
        AppendU32(out, 0xF800);
        AppendU32(out, 0x07E0);
        AppendU32(out, 0x001F);
    }
    for (uint32_t i = 0; i < tableEntries; ++i) {
        // Entries the palette lacks are written as default entries, except that a 1-bit picture
        // with no palette gets white as entry 1.
        const TPaletteEntry c = i < picture.Palette().size() ? picture.Palette()[i]
                                : (bits == 1 && picture.Palette().empty() && i == 1) ? TPaletteEntry{255, 255, 255}
                                                                                     : TPaletteEntry{};
        AppendU8(out, c.Blue);
        AppendU8(out, c.Green);
        AppendU8(out, c.Red);
        AppendU8(out, 0);
    }
    const size_t pixelsAt = out.size();
    // resize fills with zeros, so the padding after each row's pixels is zero.
    out.resize(pixelsAt + imageSize, 0);
    const size_t rowBytes = static_cast<size_t>(picture.Stride());
    for (int y = 0; y < picture.Height(); ++y) {
        // Rows go in bottom-up: picture row 0 lands in the last stride of the pixel data.
        uint8_t* row = out.data() + pixelsAt + static_cast<size_t>(picture.Height() - 1 - y) * stride;
        std::memcpy(row, picture.Row(y), rowBytes);
        // The unused fourth byte of 32 bits is written opaque, since readers
        // that take it for alpha would otherwise show nothing.
        if (bits == 32)
            for (int x = 0; x < picture.Width(); ++x) row[x * 4 + 3] = 0xFF;
    }
}
}  // namespace

std::vector<uint8_t> EncodeDib(const TFrameBitmap& picture) {
    std::vector<uint8_t> out;
    AppendDib(out, picture, 0);
    return out;
}

std::vector<uint8_t> EncodeBmp(const TFrameBitmap& picture) {
    std::vector<uint8_t> out;
    AppendU8(out, 'B');
    AppendU8(out, 'M');
    AppendU32(out, 0);  // file size, below
    AppendU32(out, 0);  // reserved
    // Pixels start after the file header, the information header and the table: 14 + 40 + 1024 =
    // 1078 at 8 bits.
    AppendU32(out, kFileHeaderSize + kInfoHeaderSize + TableSize(picture.PixelFormat()));
    AppendDib(out, picture, kFileHeaderSize);
    // The file size goes in at offset 2 once the buffer is complete.
    PutU32(out, 2, static_cast<uint32_t>(out.size()));
    return out;
}
