/*
 * Encodes a frame as GIF bytes in memory. The frame is brought to 24 bits, given a palette by
 * reduction mode, mapped to indices with the chosen dither, and written row by row through giflib.
 * giflib's output callback appends to the vector passed in as user data, and giflib failures
 * become TImageWriteError carrying the library's text.
 */
#include "GifWriter.h"

#include <gif_lib.h>

#include <memory>
#include <string>

#include "ColourQuantizer.h"
#include "ImageFiles.h"
#include "Palettes.h"

std::vector<TPaletteEntry> GifPalette(const TFrameBitmap& frame, TGifReduction reduction) {
    switch (reduction) {
        case TGifReduction::Netscape216: return NetscapePalette216();
        case TGifReduction::Windows256: return HalftonePalette256();
        case TGifReduction::Optimal: return OctreePalette(frame, 256);
        // Ten system colours come first, then the octree colours padded or cut to 246 entries, so
        // the remaining system colours always start at index 246.
        case TGifReduction::WindowsOptimal: {
            const std::vector<TPaletteEntry>& system = StaticSystemColours20();
            std::vector<TPaletteEntry> palette(system.begin(), system.begin() + 10);
            for (const TPaletteEntry& c : OctreePalette(frame, 236)) palette.push_back(c);
            palette.resize(246);  // a frame of fewer colours: the static ten stay at the end
            palette.insert(palette.end(), system.begin() + 10, system.end());
            return palette;
        }
    }
    // Only a value outside the four named modes reaches here.
    return HalftonePalette256();
}

namespace {
// Returns 0 when the vector cannot grow, which giflib takes as a failed write.
int AppendToBuffer(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    try {
        out->insert(out->end(), data, data + length);
    } catch (...) {
        return 0;
    }
    return length;
}

struct TGifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        EGifCloseFile(gif, &error);
    }
};

[[noreturn]] void Fail(int error) {
    throw TImageWriteError(std::string("GIF encoder: ") + GifErrorString(error));
}
}  // namespace

std::vector<uint8_t> EncodeGif(const TFrameBitmap& source, TGifReduction reduction, TDitherMode dither) {
    if (source.IsEmpty()) throw TImageWriteError("The picture is empty: nothing to write");
    if (source.Width() > 65535 || source.Height() > 65535)
        throw TImageWriteError("The picture is too large for a GIF file");
    const TFrameBitmap converted = source.PixelFormat() == 24 ? TFrameBitmap() : ConvertTo24Bit(source);
    const TFrameBitmap& frame = source.PixelFormat() == 24 ? source : converted;

    const std::vector<TPaletteEntry> palette = GifPalette(frame, reduction);
    std::vector<uint8_t> indices = MapToPalette(frame, palette, dither);

    // Smallest depth that holds the palette, at least 1: 246 entries give 8 bits (256 slots) and
    // 16 give 4; the map size must be a power of two.
    int bits = 1;
    while ((1u << bits) < palette.size()) ++bits;
    using TMap = std::unique_ptr<ColorMapObject, decltype(&GifFreeMapObject)>;
    TMap map(GifMakeMapObject(1 << bits, nullptr), &GifFreeMapObject);
    if (!map) throw TImageWriteError("GIF encoder: out of memory");
    for (size_t i = 0; i < palette.size(); ++i)
        map->Colors[i] = {palette[i].Red, palette[i].Green, palette[i].Blue};

    std::vector<uint8_t> out;
    out.reserve(indices.size() / 2 + 1024);
    int error = 0;
    // out must outlive gif, since every write lands in it.
    std::unique_ptr<GifFileType, TGifCloser> gif(EGifOpen(&out, AppendToBuffer, &error));
    if (!gif) Fail(error);
    if (EGifPutScreenDesc(gif.get(), frame.Width(), frame.Height(), bits, 0, map.get()) == GIF_ERROR ||
        EGifPutImageDesc(gif.get(), 0, 0, frame.Width(), frame.Height(), false, nullptr) == GIF_ERROR)
        Fail(gif->Error);
    for (int y = 0; y < frame.Height(); ++y)
        if (EGifPutLine(gif.get(), indices.data() + static_cast<size_t>(y) * frame.Width(), frame.Width()) ==
            GIF_ERROR)
            Fail(gif->Error);
    // Released first so the deleter cannot close the handle a second time; the close writes the
    // trailer, so out is complete only once it succeeds.
    GifFileType* raw = gif.release();
    if (EGifCloseFile(raw, &error) == GIF_ERROR) Fail(error);
    return out;
}
