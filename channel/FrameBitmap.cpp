/*
 * Implements packed pictures at seven depths and converts between them by way of 24-bit blue,
 * green, red. PixelColour widens any depth to one colour, and ConvertTo24Bit walks every pixel
 * with it. ConvertFrom24Bit packs 24-bit rows into words or palette indices, sending other depths
 * through ConvertTo24Bit first. SetSize fixes the stride and zeroes the buffer, so the converters
 * write only the bytes each depth uses.
 */
#include "FrameBitmap.h"

#include <limits>
#include <stdexcept>

bool IsSupportedPixelFormat(int bits) {
    switch (bits) {
        case 1: case 4: case 8: case 15: case 16: case 24: case 32: return true;
        default: return false;
    }
}

namespace {
// 15-bit pixels take a whole 16-bit word, so stride arithmetic counts them as 16.
int BitsInMemory(int bits) { return bits == 15 ? 16 : bits; }

// Widens a 5-bit channel to 8 bits by repeating its top bits below: 31 gives 248 | 7 = 255, and 16
// gives 128 | 4 = 132.
uint8_t Expand5(unsigned v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); }
uint8_t Expand6(unsigned v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }

// Within a byte the leftmost pixel holds the high bits: at 1 bit, x = 9 reads bit 6 of byte 1; at
// 4 bits, even x takes the high nibble.
int IndexAt(const uint8_t* row, int x, int bits) {
    switch (bits) {
        case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
        case 4: return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
        default: return row[x];
    }
}

void SetIndexAt(uint8_t* row, int x, int bits, int index) {
    switch (bits) {
        case 1: {
            const uint8_t mask = static_cast<uint8_t>(0x80 >> (x & 7));
            row[x >> 3] = index ? (row[x >> 3] | mask) : (row[x >> 3] & ~mask);
            break;
        }
        case 4:
            if (x & 1)
                row[x >> 1] = static_cast<uint8_t>((row[x >> 1] & 0xF0) | (index & 0x0F));
            else
                row[x >> 1] = static_cast<uint8_t>((row[x >> 1] & 0x0F) | ((index & 0x0F) << 4));
            break;
        default: row[x] = static_cast<uint8_t>(index); break;
    }
}
}  // namespace

TFrameBitmap::TFrameBitmap(int width, int height, int bitsPerPixel) {
    SetSize(width, height, bitsPerPixel);
}

void TFrameBitmap::SetSize(int width, int height, int bitsPerPixel) {
    if (!IsSupportedPixelFormat(bitsPerPixel))
        throw std::invalid_argument("unsupported pixel format");
    // A negative side gives an empty picture rather than an error.
    if (width < 0 || height < 0) width = height = 0;
    // Rows are rounded up to whole bytes: width 10 at 4 bits gives (40 + 7) / 8 = 5 bytes.
    const int64_t stride = (static_cast<int64_t>(width) * BitsInMemory(bitsPerPixel) + 7) / 8;
    // The buffer size must fit a signed 32-bit count; the 64-bit product keeps the check itself
    // from overflowing.
    if (stride * height > std::numeric_limits<int32_t>::max())
        throw std::length_error("picture too large");
    Width_ = width;
    Height_ = height;
    Bits_ = bitsPerPixel;
    Stride_ = static_cast<int>(stride);
    Pixels_.assign(static_cast<size_t>(stride) * height, 0);
    // Direct-colour depths carry no palette, while indexed depths keep theirs across a resize.
    if (bitsPerPixel > 8) Palette_.clear();
}

TPaletteEntry TFrameBitmap::PixelColour(int x, int y) const {
    const uint8_t* row = Row(y);
    switch (Bits_) {
        case 24: { const uint8_t* p = row + static_cast<size_t>(x) * 3; return {p[0], p[1], p[2]}; }
        case 32: { const uint8_t* p = row + static_cast<size_t>(x) * 4; return {p[0], p[1], p[2]}; }
        case 15: {
            const unsigned w = row[x * 2] | (row[x * 2 + 1] << 8);
            return {Expand5(w & 31), Expand5((w >> 5) & 31), Expand5((w >> 10) & 31)};
        }
        case 16: {
            const unsigned w = row[x * 2] | (row[x * 2 + 1] << 8);
            return {Expand5(w & 31), Expand6((w >> 5) & 63), Expand5((w >> 11) & 31)};
        }
        default: {
            const int index = IndexAt(row, x, Bits_);
            // An index past the palette's end gives black, except in a 1-bit picture with no
            // palette, which reads as black and white.
            if (index < static_cast<int>(Palette_.size())) return Palette_[index];
            if (Bits_ == 1 && Palette_.empty()) return index ? TPaletteEntry{255, 255, 255} : TPaletteEntry{};
            return {};
        }
    }
}

TFrameBitmap ConvertTo24Bit(const TFrameBitmap& source) {
    if (source.PixelFormat() == 24) return source;
    TFrameBitmap out(source.Width(), source.Height(), 24);
    for (int y = 0; y < source.Height(); ++y) {
        uint8_t* row = out.Row(y);
        for (int x = 0; x < source.Width(); ++x) {
            const TPaletteEntry c = source.PixelColour(x, y);
            row[x * 3] = c.Blue;
            row[x * 3 + 1] = c.Green;
            row[x * 3 + 2] = c.Red;
        }
    }
    return out;
}

void EnsureFrame24Bit(TFrameBitmap& frame) {
    if (frame.PixelFormat() != 24) frame = ConvertTo24Bit(frame);
}

int NearestPaletteIndex(const std::vector<TPaletteEntry>& palette, TPaletteEntry c) {
    // Ties keep the first entry, and an exact match ends the search; an empty palette returns 0.
    int best = 0;
    int bestDistance = std::numeric_limits<int>::max();
    for (size_t i = 0; i < palette.size(); ++i) {
        const int db = palette[i].Blue - c.Blue;
        const int dg = palette[i].Green - c.Green;
        const int dr = palette[i].Red - c.Red;
        const int d = db * db + dg * dg + dr * dr;
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<int>(i);
            if (d == 0) break;
        }
    }
    return best;
}

TFrameBitmap ConvertFrom24Bit(const TFrameBitmap& source, int bits,
                              const std::vector<TPaletteEntry>& palette) {
    // Other depths are first brought to 24 bits and then converted by this same function.
    if (source.PixelFormat() != 24) return ConvertFrom24Bit(ConvertTo24Bit(source), bits, palette);
    TFrameBitmap out(source.Width(), source.Height(), bits);
    if (bits <= 8) {
        out.Palette() = palette;
        // The palette is cut to the indices the depth can hold (2 for 1 bit, 16 for 4). An empty
        // one gets a single black entry, so the nearest-entry search always has an entry to
        // return.
        if (out.Palette().empty() && bits == 1) out.Palette() = {{0, 0, 0}, {255, 255, 255}};
        out.Palette().resize(std::min<size_t>(out.Palette().size(), size_t{1} << bits));
        if (out.Palette().empty()) out.Palette().push_back({});
    }
    for (int y = 0; y < source.Height(); ++y) {
        const uint8_t* in = source.Row(y);
        uint8_t* row = out.Row(y);
        for (int x = 0; x < source.Width(); ++x) {
            const unsigned b = in[x * 3], g = in[x * 3 + 1], r = in[x * 3 + 2];
            switch (bits) {
                case 24: break;
                case 32:
                    row[x * 4] = static_cast<uint8_t>(b);
                    row[x * 4 + 1] = static_cast<uint8_t>(g);
                    row[x * 4 + 2] = static_cast<uint8_t>(r);
                    break;
                case 15: {
                    // Each channel keeps its top five bits (six for green at 16 bits), written low
                    // byte first to match PixelColour's reading.
                    const unsigned w = (b >> 3) | ((g >> 3) << 5) | ((r >> 3) << 10);
                    row[x * 2] = static_cast<uint8_t>(w);
                    row[x * 2 + 1] = static_cast<uint8_t>(w >> 8);
                    break;
                }
                case 16: {
                    const unsigned w = (b >> 3) | ((g >> 2) << 5) | ((r >> 3) << 11);
                    row[x * 2] = static_cast<uint8_t>(w);
                    row[x * 2 + 1] = static_cast<uint8_t>(w >> 8);
                    break;
                }
                default:
                    SetIndexAt(row, x, bits,
                               NearestPaletteIndex(out.Palette(), {static_cast<uint8_t>(b),
                                                                   static_cast<uint8_t>(g),
                                                                   static_cast<uint8_t>(r)}));
                    break;
            }
        }
    }
    // At 24 bits the loop wrote nothing, so the source itself is returned.
    if (bits == 24) return source;
    return out;
}
