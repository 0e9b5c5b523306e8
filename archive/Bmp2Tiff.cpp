/*
 * Builds an uncompressed, single-strip, little-endian TIFF in memory and hands the bytes to
 * ReplaceFileAtomically. BitmapToTiffStream picks a writer by pixel depth. Each writer appends the
 * header, then the data that lives outside the directory (strip, resolutions, software text, and a
 * colour map or bits-per-sample table), noting each offset as it goes. It then appends the
 * directory that points at them, and Finish patches the header's directory offset last. The
 * directory therefore always follows everything its entries refer to.
 */
#include "Bmp2Tiff.h"

#include "AtomicFile.h"
#include "ImageFiles.h"

namespace {

// TIFF field type codes as they appear in a directory entry.
enum TTiffType : uint16_t { ttAscii = 2, ttShort = 3, ttLong = 4, ttRational = 5 };

// 877 / 10 gives 87.7 per unit; entry 296 sets the unit to 2, inches.
constexpr uint32_t kResolutionNumerator = 877;
constexpr uint32_t kResolutionDenominator = 10;
// Its sizeof, 10, is both the bytes written and the count of the Software entry.
constexpr char kSoftware[10] = {'N', 'u', 'r', 'b', 'o', ' ', 's', 'o', 'f', 't'};

// Appends little-endian numbers and blocks to the file image.
class TTiffBuffer {
public:
    // Callers pass the exact final size, so the vector never reallocates while it is filled.
    explicit TTiffBuffer(size_t expectedSize) { Bytes_.reserve(expectedSize); }

    // The offset that the next appended byte will have; writers record it just before appending a
    // block that an entry will point at.
    uint32_t Offset() const { return static_cast<uint32_t>(Bytes_.size()); }
    void Word(uint16_t value) {
        Bytes_.push_back(static_cast<uint8_t>(value));
        Bytes_.push_back(static_cast<uint8_t>(value >> 8));
    }
    // The low word goes first, which makes the four bytes little-endian.
    void Long(uint32_t value) {
        Word(static_cast<uint16_t>(value));
        Word(static_cast<uint16_t>(value >> 16));
    }
    void Block(const void* data, size_t size) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        Bytes_.insert(Bytes_.end(), bytes, bytes + size);
    }
    void Header() {
        // "II" marks little-endian byte order, and 42 is TIFF's identifying number.
        Block("II", 2);
        Word(42);
        Long(0);  // directory offset, patched by Finish
    }
    void Resolution() {
        Long(kResolutionNumerator);
        Long(kResolutionDenominator);
    }
    void Software() { Block(kSoftware, sizeof kSoftware); }

    // A directory entry whose value fits in the entry itself: a SHORT value
    // fills the first two bytes, a LONG value all four.
    void Entry(uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        Word(tag);
        Word(type);
        Long(count);
        if (type == ttShort && count == 1) {
            Word(static_cast<uint16_t>(value));
            Word(0);
        } else {
            Long(value);
        }
    }
    // Width and height are SHORT as usual; a size beyond 65535 would wrap, so
    // it is written as LONG, which readers accept for these tags.
    void SizeEntry(uint16_t tag, uint32_t value) {
        Entry(tag, value > 0xFFFF ? ttLong : ttShort, 1, value);
    }

    std::vector<uint8_t> Finish(uint32_t directoryOffset) {
        // This overwrites bytes 4 to 7, the placeholder that Header left; the buffer is moved out,
        // so Finish can be called only once per buffer.
        for (int i = 0; i < 4; ++i)
            Bytes_[4 + i] = static_cast<uint8_t>(directoryOffset >> (8 * i));
        return std::move(Bytes_);
    }

private:
    std::vector<uint8_t> Bytes_;
};

// The entries every depth shares, up to StripByteCounts.
// BitsPerSample is one value, or for three samples the offset of three values.
void CommonEntries(TTiffBuffer& out, uint32_t width, uint32_t height, uint16_t samples,
                   uint32_t bitsPerSample, uint16_t photometric, uint32_t stripOffset,
                   uint32_t stripBytes) {
    // Tags are written in ascending order, as TIFF requires, and the writers append their own tags
    // above 279. Here 254 = 0 means a full image, 259 = 1 means no compression, and RowsPerStrip
    // (278) equal to the height makes a single strip.
    out.Entry(254, ttLong, 1, 0);
    out.SizeEntry(256, width);
    out.SizeEntry(257, height);
    out.Entry(258, ttShort, samples, bitsPerSample);
    out.Entry(259, ttShort, 1, 1);
    out.Entry(262, ttShort, 1, photometric);
    out.Entry(273, ttLong, 1, stripOffset);
    out.Entry(277, ttShort, 1, samples);
    out.Entry(278, ttLong, 1, height);
    out.Entry(279, ttLong, 1, stripBytes);
}

std::vector<uint8_t> Bilevel(const TFrameBitmap& bitmap) {
    const uint32_t w = bitmap.Width(), h = bitmap.Height();
    // Eight pixels go in each byte, rounded up: a width of 10 gives 2 bytes per row.
    const uint32_t rowBytes = (w + 7) / 8;
    const uint32_t stripBytes = rowBytes * h;
    // 34 is the 8-byte header, 16 bytes of two rationals and 10 bytes of software text; 174 is the
    // 2-byte count, 14 entries of 12 bytes and the 4-byte next offset.
    TTiffBuffer out(stripBytes + 34 + 174);
    out.Header();
    // The strip directly follows the header, which is why offset 8 is passed as the strip offset
    // below.
    for (uint32_t y = 0; y < h; ++y) out.Block(bitmap.Row(static_cast<int>(y)), rowBytes);
    const uint32_t xResolution = out.Offset();
    out.Resolution();
    // Two identical rationals: X resolution at xResolution and Y at xResolution + 8.
    out.Resolution();
    const uint32_t software = out.Offset();
    out.Software();

    const uint32_t directory = out.Offset();
    // 14 entries are the 10 common ones plus the 4 that follow.
    out.Word(14);
    CommonEntries(out, w, h, 1, 1, 1, 8, stripBytes);
    out.Entry(282, ttRational, 1, xResolution);
    out.Entry(283, ttRational, 1, xResolution + 8);
    out.Entry(296, ttShort, 1, 2);
    out.Entry(305, ttAscii, sizeof kSoftware, software);
    // A zero next-directory offset ends the file after this single image.
    out.Long(0);
    return out.Finish(directory);
}

std::vector<uint8_t> Palette(const TFrameBitmap& bitmap) {
    const uint16_t bits = static_cast<uint16_t>(bitmap.PixelFormat());
    // The colour map always has 2 to the power of the depth entries: 256 for 8 bits, 16 for 4
    // bits.
    const uint32_t entries = 1u << bits;
    // Four-bit rows keep whole pairs of bytes only; the pixels beyond the
    // last multiple of four are dropped, as files of this kind always had it.
    const uint32_t w = bits == 4 ? static_cast<uint32_t>(bitmap.Width()) / 4 * 4 : bitmap.Width();
    const uint32_t h = bitmap.Height();
    // Four-bit pixels pack two to a byte, so a width of 10 is cut to 8 pixels, which fill 4 bytes.
    const uint32_t rowBytes = bits == 4 ? w / 2 : w;
    const uint32_t stripBytes = rowBytes * h;
    // 6 * entries is the colour map of three 16-bit tables, and 186 is 2 + 15 entries of 12 bytes
    // + 4.
    TTiffBuffer out(6 * entries + 34 + stripBytes + 186);
    out.Header();

    const auto& table = bitmap.Palette();
    auto component = [&](uint32_t i, uint8_t TPaletteEntry::*part) -> uint16_t {
        // Shifting by 8 widens 8-bit levels to TIFF's 16-bit ones (255 becomes 65280); indices
        // beyond the bitmap's palette are black.
        return i < table.size() ? static_cast<uint16_t>(table[i].*part << 8) : 0;
    };
    // TIFF's colour map holds all red values, then all green, then all blue.
    for (uint32_t i = 0; i < entries; ++i) out.Word(component(i, &TPaletteEntry::Red));
    for (uint32_t i = 0; i < entries; ++i) out.Word(component(i, &TPaletteEntry::Green));
    for (uint32_t i = 0; i < entries; ++i) out.Word(component(i, &TPaletteEntry::Blue));
    const uint32_t xResolution = out.Offset();
    out.Resolution();
    out.Resolution();
    const uint32_t software = out.Offset();
    out.Software();
    const uint32_t strip = out.Offset();
    // Only rowBytes of each row are copied, so any padding past them in the bitmap's rows is left
    // out.
    for (uint32_t y = 0; y < h; ++y) out.Block(bitmap.Row(static_cast<int>(y)), rowBytes);

    const uint32_t directory = out.Offset();
    out.Word(15);
    // Photometric 3 means palette colour.
    CommonEntries(out, w, h, 1, bits, 3, strip, stripBytes);
    out.Entry(282, ttRational, 1, xResolution);
    out.Entry(283, ttRational, 1, xResolution + 8);
    out.Entry(296, ttShort, 1, 2);
    out.Entry(305, ttAscii, sizeof kSoftware, software);
    // The colour map starts right after the header, at offset 8; its 3 * entries SHORTs do not fit
    // in the entry, so Entry writes that offset.
    out.Entry(320, ttShort, 3 * entries, 8);
    out.Long(0);
    return out.Finish(directory);
}

std::vector<uint8_t> TrueColour(const TFrameBitmap& bitmap) {
    const uint32_t w = bitmap.Width(), h = bitmap.Height();
    // 3 or 4 source bytes per pixel; the fourth byte of 32-bit pixels is not written.
    const int pixelBytes = bitmap.PixelFormat() / 8;
    const uint32_t rowBytes = 3 * w;
    const uint32_t stripBytes = rowBytes * h;
    // 40 is the 8-byte header, 16 bytes of resolutions, 6 bytes of bits-per-sample and 10 bytes of
    // text.
    TTiffBuffer out(40 + stripBytes + 186);
    out.Header();
    // These land at offsets 8 and 16, which entries 282 and 283 name directly.
    out.Resolution();
    out.Resolution();
    // Three SHORTs of 8 do not fit in one entry, so BitsPerSample points here.
    const uint32_t bitsPerSample = out.Offset();
    out.Word(8);
    out.Word(8);
    out.Word(8);
    const uint32_t software = out.Offset();
    out.Software();

    const uint32_t strip = out.Offset();
    std::vector<uint8_t> row(rowBytes);
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t* in = bitmap.Row(static_cast<int>(y));
        for (uint32_t x = 0; x < w; ++x, in += pixelBytes) {
            // The source bytes are reversed, so the last of each pixel's three comes first: TIFF
            // RGB order.
            row[3 * x] = in[2];
            row[3 * x + 1] = in[1];
            row[3 * x + 2] = in[0];
        }
        out.Block(row.data(), rowBytes);
    }

    const uint32_t directory = out.Offset();
    out.Word(15);
    CommonEntries(out, w, h, 3, bitsPerSample, 2, strip, stripBytes);
    out.Entry(282, ttRational, 1, 8);
    out.Entry(283, ttRational, 1, 16);
    // PlanarConfiguration 1: the samples of each pixel are stored together.
    out.Entry(284, ttShort, 1, 1);
    out.Entry(296, ttShort, 1, 2);
    out.Entry(305, ttAscii, sizeof kSoftware, software);
    out.Long(0);
    return out.Finish(directory);
}

}  // namespace

std::vector<uint8_t> BitmapToTiffStream(const TFrameBitmap& bitmap) {
    // A bitmap without pixels yields an empty stream, which BitmapToTiffFile refuses to write.
    if (bitmap.IsEmpty()) return {};
    switch (bitmap.PixelFormat()) {
        case 1: return Bilevel(bitmap);
        case 4:
        case 8: return Palette(bitmap);
        case 24:
        case 32: return TrueColour(bitmap);
        default: return {};
    }
}

void BitmapToTiffFile(const std::string& fileName, const TFrameBitmap& bitmap) {
    const std::vector<uint8_t> file = BitmapToTiffStream(bitmap);
    // An empty file would pass for a stored picture and could replace a good
    // one written in the same second; nothing is written instead.
    if (file.empty())
        throw TImageWriteError("No TIFF picture to write to " + fileName +
                               ": the picture is empty or its pixel format has no TIFF form.");
    ReplaceFileAtomically(fileName, file.data(), file.size());
}
