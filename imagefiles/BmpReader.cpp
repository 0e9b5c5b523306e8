/*
 * Decodes Windows bitmaps into 24-bit pictures. ReadHeader turns any header variant into a
 * TDibHeader, rejects unsupported depths and compressions, and works out where the colour table
 * and the pixels start. DecodeDib then builds the palette and checks sizes. After that it either
 * runs DecodeRle and PaintIndices or converts each row directly, with TChannel rescaling bit-field
 * values. DecodeBmp and DecodePackedDib only find the header and the pixels before handing them to
 * DecodeDib. DibPixelCount and PackedDibPixelOffset reuse ReadHeader to answer size questions
 * without decoding.
 */
#include "BmpReader.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "JpegReader.h"
#include "PictureLimits.h"
#include "PngReader.h"

namespace {
// Values of the header's compression field.
enum : uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kJpeg = 4, kPng = 5, kAlphaBitFields = 6 };

// Header facts made uniform across header sizes; the offsets count from the start of the
// information header.
struct TDibHeader {
    uint32_t HeaderSize = 0;
    int64_t Width = 0;
    int64_t Height = 0;  // positive; TopDown tells the row order
    bool TopDown = false;
    int Bits = 0;
    uint32_t Compression = kRgb;
    uint32_t ColoursUsed = 0;
    uint32_t Masks[3] = {};
    bool MasksInHeader = false;
    int EntrySize = 4;          // bytes per colour table entry
    uint64_t TableOffset = 0;   // where the colour table (or bit fields) starts
    uint64_t TableEntries = 0;  // entries the table holds
    uint64_t PixelOffset = 0;   // end of header, bit fields and table
};

// Each failure sets `error` and yields false in one return through the comma operator.
bool ReadHeader(const uint8_t* info, size_t size, bool icon, TDibHeader& h, std::string& error) {
    if (size < 4) return error = "the bitmap header is missing", false;
    h.HeaderSize = ReadU32(info);
    // The 12-byte core header holds 16-bit unsigned width and height, has no compression and uses
    // 3-byte colour table entries.
    if (h.HeaderSize == 12) {
        if (size < 12) return error = "the bitmap header is cut short", false;
        h.Width = ReadU16(info + 4);
        h.Height = ReadU16(info + 6);
        h.Bits = ReadU16(info + 10);
        h.EntrySize = 3;
    } else if (h.HeaderSize >= 16 && h.HeaderSize <= 1024) {
        if (size < h.HeaderSize) return error = "the bitmap header is cut short", false;
        // Reads a 32-bit field only when it lies wholly inside the declared header, else 0. With
        // HeaderSize 16, field(16) for the compression gives 0, which means uncompressed.
        const auto field = [&](uint32_t at) { return at + 4 <= h.HeaderSize ? ReadU32(info + at) : 0u; };
        h.Width = static_cast<int32_t>(field(4));
        const int32_t height = static_cast<int32_t>(field(8));
        h.TopDown = height < 0;
        // A negative height marks top-down rows; widening to 64 bits before negating keeps
        // -2147483648 from overflowing.
        h.Height = height < 0 ? -static_cast<int64_t>(height) : height;
        h.Bits = ReadU16(info + 14);
        h.Compression = field(16);
        h.ColoursUsed = field(32);
        // Headers of 52 bytes or more carry the three masks at offsets 40, 44 and 48.
        if (h.HeaderSize >= 52) {
            h.MasksInHeader = true;
            for (int i = 0; i < 3; ++i) h.Masks[i] = field(40 + 4 * i);
        }
        // In a 64-byte header, codes 3 and 4 mean other schemes, so they are refused rather than
        // read as bit fields or JPEG.
        if (h.HeaderSize == 64 && h.Compression >= kBitFields && h.Compression <= kJpeg)
            return error = "OS/2 Huffman and RLE24 bitmaps are not supported", false;
    } else {
        return error = "unknown bitmap header size " + std::to_string(h.HeaderSize), false;
    }
    // A 32-pixel icon's header gives height 64; only the 32 colour rows are read.
    if (icon) h.Height /= 2;

    switch (h.Bits) {
        case 1: case 4: case 8: case 16: case 24: case 32: break;
        default: return error = "unsupported bitmap depth " + std::to_string(h.Bits), false;
    }
    const uint32_t c = h.Compression;
    // RLE needs its matching depth and bit fields need 16 or 32 bits; JPEG and PNG accept any
    // listed depth, since the embedded data is decoded on its own.
    const bool valid = c == kRgb || (c == kRle8 && h.Bits == 8) || (c == kRle4 && h.Bits == 4) ||
                       ((c == kBitFields || c == kAlphaBitFields) && (h.Bits == 16 || h.Bits == 32)) ||
                       c == kJpeg || c == kPng;
    if (!valid)
        return error = "unsupported bitmap compression " + std::to_string(c) + " at " +
                       std::to_string(h.Bits) + " bits",
               false;
    if ((c == kRle8 || c == kRle4) && h.TopDown) return error = "a compressed bitmap cannot be top-down", false;

    uint64_t offset = h.HeaderSize;
    // Masks missing from the header follow it: 12 bytes, or 16 with an alpha mask, which is
    // skipped.
    if ((c == kBitFields || c == kAlphaBitFields) && !h.MasksInHeader) {
        if (offset + 12 > size) return error = "the bitmap's bit fields are missing", false;
        for (int i = 0; i < 3; ++i) h.Masks[i] = ReadU32(info + offset + 4 * i);
        offset += c == kAlphaBitFields ? 16 : 12;
    }
    h.TableOffset = offset;
    // With no count given, paletted depths get a full table of 2^bits entries and direct depths
    // none; 4 bits gives 16 entries.
    h.TableEntries = h.ColoursUsed != 0 ? h.ColoursUsed : (h.Bits <= 8 ? (1u << h.Bits) : 0);
    // The 12-byte header has no colours-used field, so its table is always full size.
    if (h.EntrySize == 3 && h.Bits <= 8) h.TableEntries = 1u << h.Bits;
    // A 40-byte header at 8 bits with no count gives 40 + 256 × 4 = 1064.
    h.PixelOffset = offset + h.TableEntries * h.EntrySize;
    return true;
}

struct TChannel {
    uint32_t Mask = 0;
    int Shift = 0;
    uint64_t Max = 0;
    uint8_t Take(uint32_t pixel) const {
        if (!Max) return 0;
        // Rescales the field to 0..255 with rounding: a 5-bit field (Max 31) holding 16 gives (16
        // × 255 + 15) / 31 = 132.
        return static_cast<uint8_t>((((pixel & Mask) >> Shift) * 255 + Max / 2) / Max);
    }
};

TChannel ChannelOf(uint32_t mask) {
    TChannel c;
    // An empty mask leaves Max at 0, so Take gives 0 for that channel.
    if (!mask) return c;
    c.Mask = mask;
    c.Shift = std::countr_zero(mask);
    // 0x03E0 gives Shift 5 and Max 31.
    c.Max = mask >> c.Shift;
    return c;
}

// Maps palette indices, one byte per pixel with `width` per row, stored rows
// bottom-up, into the picture.
void PaintIndices(const std::vector<uint8_t>& indices, const std::vector<TPaletteEntry>& palette,
                  TFrameBitmap& picture) {
    const int width = picture.Width(), height = picture.Height();
    for (int r = 0; r < height; ++r) {
        const uint8_t* in = indices.data() + static_cast<size_t>(r) * width;
        // Index rows are bottom-up, so index row r lands on picture row height-1-r.
        uint8_t* out = picture.Row(height - 1 - r);
        for (int x = 0; x < width; ++x) {
            // An index past the table paints a default entry instead of reading out of range.
            const TPaletteEntry c = in[x] < palette.size() ? palette[in[x]] : TPaletteEntry{};
            out[x * 3] = c.Blue;
            out[x * 3 + 1] = c.Green;
            out[x * 3 + 2] = c.Red;
        }
    }
}

// RLE8 and RLE4 into palette indices; pixels the codes skip stay at index 0.
bool DecodeRle(const uint8_t* bits, size_t size, bool four, int width, int height,
               std::vector<uint8_t>& indices, std::string& error) {
    if (size < 2) return error = "the bitmap has no pixel data", false;
    // Data that ends before the end-of-bitmap code keeps what was decoded.
    indices.assign(static_cast<size_t>(width) * height, 0);
    // 64-bit positions, so delta jumps cannot overflow.
    int64_t x = 0, row = 0;
    // put writes only inside the picture, and x stops growing at width+1, so a run past the row's
    // end is dropped.
    const auto put = [&](int index) {
        if (x < width && row < height) indices[static_cast<size_t>(row) * width + x] = static_cast<uint8_t>(index);
        if (x <= width) ++x;
    };
    size_t p = 0;
    while (p + 2 <= size && row < height) {
        // A non-zero first byte is a run of `count` pixels of `value`; at 4 bits the run
        // alternates the high and the low nibble.
        const int count = bits[p], value = bits[p + 1];
        p += 2;
        if (count > 0) {
            for (int i = 0; i < count; ++i) put(four ? ((i & 1) ? value & 15 : value >> 4) : value);
            continue;
        }
        // Escape codes: 0 ends the line, 1 ends the bitmap, 2 moves by a delta, 3 or more gives
        // that many literal pixels.
        if (value == 0) {
            x = 0;
            ++row;
        } else if (value == 1) {
            return true;
        } else if (value == 2) {
            if (p + 2 > size) break;
            // Clamped the way put clamps: x 10, dx 250 and width 100 give 101, so the rest of that
            // row is dropped.
            x = std::min<int64_t>(x + bits[p], width + 1);
            row += bits[p + 1];
            p += 2;
        } else {
            const size_t bytes = four ? (static_cast<size_t>(value) + 1) / 2 : value;
            if (p + bytes > size) return error = "the bitmap's compressed data is cut short", false;
            for (int i = 0; i < value; ++i)
                put(four ? ((i & 1) ? bits[p + i / 2] & 15 : bits[p + i / 2] >> 4) : bits[p + i]);
            // Literal runs are padded to 16 bits: 5 pixels at RLE4 take 3 bytes, so p moves on by
            // 4.
            p += (bytes + 1) & ~size_t{1};
        }
    }
    return true;
}
}  // namespace

// A width of 0 or less gives 0, so a negative width never turns into a huge unsigned count.
uint64_t DibPixelCount(const uint8_t* info, size_t size, bool icon) {
    TDibHeader h;
    std::string error;
    if (!ReadHeader(info, size, icon, h, error) || h.Width <= 0) return 0;
    return static_cast<uint64_t>(h.Width) * static_cast<uint64_t>(h.Height);
}

size_t PackedDibPixelOffset(const uint8_t* data, size_t size) {
    TDibHeader h;
    std::string error;
    // Only a table that reaches past the buffer is refused here; DecodeDib checks the rest.
    if (!ReadHeader(data, size, false, h, error) || h.PixelOffset > size) return 0;
    return static_cast<size_t>(h.PixelOffset);
}

TPictureLoadResult DecodeDib(const uint8_t* info, size_t infoSize, const uint8_t* bits, size_t bitsSize,
                             bool icon) {
    TDibHeader h;
    std::string error;
    if (!ReadHeader(info, infoSize, icon, h, error)) return PictureError(error);
    // JPEG and PNG bitmaps carry a whole compressed image as their pixel data, which goes to that
    // format's reader.
    if (h.Compression == kJpeg) return DecodeJpeg(bits, bitsSize);
    if (h.Compression == kPng) return DecodePng(bits, bitsSize);

    const bool rle = h.Compression == kRle8 || h.Compression == kRle4;
    // Rows are padded to 4 bytes: width 10 at 24 bits gives (240 + 31) / 32 × 4 = 32 bytes.
    const uint64_t stride = ((static_cast<uint64_t>(std::max<int64_t>(h.Width, 0)) * h.Bits + 31) / 32) * 4;
    // With RLE the size check gets kPixelsPerByteBmpRle, as compressed data can be much smaller
    // than the picture; raw data must cover every row, tested next.
    if (!PictureSizeAcceptable(h.Width, h.Height, bitsSize, rle ? kPixelsPerByteBmpRle : 0, error))
        return PictureError(error);
    if (!rle && stride * static_cast<uint64_t>(h.Height) > bitsSize)
        return PictureError("the bitmap's pixel data is cut short");

    std::vector<TPaletteEntry> palette;
    if (h.Bits <= 8) {
        // Only whole entries inside infoSize are read, and at most 256, so a claimed count beyond
        // the data or the 8-bit index range is cut down.
        const uint64_t available = infoSize > h.TableOffset ? (infoSize - h.TableOffset) / h.EntrySize : 0;
        const uint64_t entries = std::min<uint64_t>({h.TableEntries, available, 256});
        for (uint64_t i = 0; i < entries; ++i) {
            const uint8_t* e = info + h.TableOffset + i * h.EntrySize;
            // Table entries are stored blue, green, red, then an unused fourth byte in 4-byte
            // entries.
            palette.push_back({e[0], e[1], e[2]});
        }
    }

    const int width = static_cast<int>(h.Width), height = static_cast<int>(h.Height);
    TFrameBitmap picture(width, height, 24);
    if (rle) {
        std::vector<uint8_t> indices;
        if (!DecodeRle(bits, bitsSize, h.Compression == kRle4, width, height, indices, error))
            return PictureError(error);
        PaintIndices(indices, palette, picture);
        return PictureLoaded(std::move(picture));
    }

    const bool fields = h.Compression == kBitFields || h.Compression == kAlphaBitFields;
    // Without bit fields, 16 bits is read as 5-5-5 and 32 bits as 8-8-8; the other depths do not
    // use these channels.
    const TChannel red = ChannelOf(fields ? h.Masks[0] : (h.Bits == 16 ? 0x7C00 : 0xFF0000));
    const TChannel green = ChannelOf(fields ? h.Masks[1] : (h.Bits == 16 ? 0x03E0 : 0x00FF00));
    const TChannel blue = ChannelOf(fields ? h.Masks[2] : (h.Bits == 16 ? 0x001F : 0x0000FF));
    for (int r = 0; r < height; ++r) {
        const uint8_t* in = bits + static_cast<size_t>(r) * stride;
        // Stored rows are bottom-up unless TopDown, so source row r goes to r or to height-1-r.
        uint8_t* out = picture.Row(h.TopDown ? r : height - 1 - r);
        for (int x = 0; x < width; ++x, out += 3) {
            switch (h.Bits) {
                case 24:
                    // 24-bit data is already in the picture's blue, green, red order.
                    out[0] = in[x * 3];
                    out[1] = in[x * 3 + 1];
                    out[2] = in[x * 3 + 2];
                    break;
                case 16:
                case 32: {
                    const uint32_t v = h.Bits == 16 ? ReadU16(in + x * 2) : ReadU32(in + x * 4);
                    out[0] = blue.Take(v);
                    out[1] = green.Take(v);
                    out[2] = red.Take(v);
                    break;
                }
                default: {
                    // At 4 bits an even x takes the high nibble; at 1 bit bit 7 is the leftmost
                    // pixel, so x 10 reads byte 1, bit 5.
                    const int index = h.Bits == 8   ? in[x]
                                      : h.Bits == 4 ? ((x & 1) ? in[x >> 1] & 15 : in[x >> 1] >> 4)
                                                    : (in[x >> 3] >> (7 - (x & 7))) & 1;
                    const TPaletteEntry c =
                        index < static_cast<int>(palette.size()) ? palette[index] : TPaletteEntry{};
                    out[0] = c.Blue;
                    out[1] = c.Green;
                    out[2] = c.Red;
                    break;
                }
            }
        }
    }
    return PictureLoaded(std::move(picture));
}

TPictureLoadResult DecodePackedDib(const uint8_t* data, size_t size, bool icon) {
    TDibHeader h;
    std::string error;
    if (!ReadHeader(data, size, icon, h, error)) return PictureError(error);
    if (h.PixelOffset > size) return PictureError("the bitmap's colour table runs past the end");
    const size_t at = static_cast<size_t>(h.PixelOffset);
    return DecodeDib(data, at, data + at, size - at, icon);
}

TPictureLoadResult DecodeBmp(const uint8_t* data, size_t size) {
    // The 14-byte file header plus at least a 12-byte core header.
    if (size < 14 + 12 || data[0] != 'B' || data[1] != 'M') return PictureError("not a BMP file");
    const uint32_t pixelsAt = ReadU32(data + 10);
    const uint32_t headerSize = ReadU32(data + 14);
    // The file's pixel offset is used only if it lies past the information header and inside the
    // file; with offset 54 and a 40-byte header, the 40 bytes between offsets 14 and 54 are passed
    // as the header.
    if (pixelsAt >= 14 + static_cast<uint64_t>(headerSize) && pixelsAt <= size)
        return DecodeDib(data + 14, pixelsAt - 14, data + pixelsAt, size - pixelsAt);
    // A wrong pixel offset: take the pixels right after header and table.
    return DecodePackedDib(data + 14, size - 14);
}
