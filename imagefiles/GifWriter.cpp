#include "GifWriter.h"

#include "ColourQuantizer.h"
#include "GifLzw.h"
#include "ImageWriteError.h"
#include "Palettes.h"

std::vector<TPaletteEntry> GifPalette(const TFrameBitmap& frame, TGifReduction reduction) {
    switch (reduction) {
        case TGifReduction::Netscape216: return NetscapePalette216();
        case TGifReduction::Windows256: return HalftonePalette256();
        case TGifReduction::Optimal: return OctreePalette(frame, 256);
        case TGifReduction::WindowsOptimal: {
            const std::vector<TPaletteEntry>& system = StaticSystemColours20();
            std::vector<TPaletteEntry> palette(system.begin(), system.begin() + 10);
            for (const TPaletteEntry& c : OctreePalette(frame, 236)) palette.push_back(c);
            palette.resize(246);  // a frame of fewer colours: the static ten stay at the end
            palette.insert(palette.end(), system.begin() + 10, system.end());
            return palette;
        }
    }
    return HalftonePalette256();
}

namespace {
void PutWord(std::vector<uint8_t>& out, int value) {
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}
}  // namespace

std::vector<uint8_t> EncodeGif(const TFrameBitmap& source, TGifReduction reduction, TDitherMode dither) {
    if (source.IsEmpty()) throw TImageWriteError("The picture is empty: nothing to write");
    if (source.Width() > 65535 || source.Height() > 65535)
        throw TImageWriteError("The picture is too large for a GIF file");
    const TFrameBitmap converted = source.PixelFormat() == 24 ? TFrameBitmap() : ConvertTo24Bit(source);
    const TFrameBitmap& frame = source.PixelFormat() == 24 ? source : converted;

    const std::vector<TPaletteEntry> palette = GifPalette(frame, reduction);
    const std::vector<uint8_t> indices = MapToPalette(frame, palette, dither);

    int bits = 1;
    while ((1u << bits) < palette.size()) ++bits;
    std::vector<uint8_t> out;
    out.reserve(indices.size() * 3 / 4 + 1024);  // a camera frame codes to about 0.6 byte a pixel
    // Header and logical screen: the global colour table of 2^bits entries
    // (black past the palette), colour resolution as deep as the table.
    static const char kSignature[] = "GIF87a";
    out.insert(out.end(), kSignature, kSignature + 6);
    PutWord(out, frame.Width());
    PutWord(out, frame.Height());
    out.push_back(static_cast<uint8_t>(0x80 | ((bits - 1) << 4) | (bits - 1)));
    out.push_back(0);  // background colour
    out.push_back(0);  // no aspect ratio
    for (size_t i = 0; i < (size_t{1} << bits); ++i) {
        const TPaletteEntry c = i < palette.size() ? palette[i] : TPaletteEntry{};
        out.push_back(c.Red);
        out.push_back(c.Green);
        out.push_back(c.Blue);
    }
    // One image over the whole screen, rows in order, no local colour table.
    out.push_back(0x2C);
    PutWord(out, 0);
    PutWord(out, 0);
    PutWord(out, frame.Width());
    PutWord(out, frame.Height());
    out.push_back(0);
    AppendGifImageData(indices.data(), indices.size(), bits, out);
    out.push_back(0x3B);
    return out;
}
