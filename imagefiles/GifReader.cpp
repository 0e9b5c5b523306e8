/*
 * Decodes the first image of a GIF held in memory into a 24-bit frame through giflib, which reads
 * the buffer by a callback. Extension records before the image are read and dropped. The image is
 * drawn at its offset on a canvas large enough for both the logical screen and the image, after
 * the canvas is filled with the global background colour. Sizes are checked against the input
 * length before the frame is made. Colour indices outside the colour map give a value-initialised
 * entry.
 */
#include "GifReader.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "PictureLimits.h"

namespace {
struct TGifInput {
    const uint8_t* Data = nullptr;
    size_t Size = 0;
    size_t At = 0;
};

// Copies no more than the bytes left, so it returns fewer bytes than asked once the buffer runs
// out. A negative length reads nothing.
int ReadInput(GifFileType* gif, GifByteType* out, int length) {
    auto* input = static_cast<TGifInput*>(gif->UserData);
    const size_t n = std::min(static_cast<size_t>(std::max(length, 0)), input->Size - input->At);
    std::memcpy(out, input->Data + input->At, n);
    input->At += n;
    return static_cast<int>(n);
}

// Closes the file through giflib and ignores the close error, so every return path releases the
// handle.
struct TGifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

TPictureLoadResult GifError(int code) {
    const char* text = GifErrorString(code);
    return PictureError(std::string("GIF decoder: ") + (text ? text : "unknown error"));
}

// A missing map, or an index outside its colours, yields a value-initialised entry instead of
// reading past the table.
TPaletteEntry ColourAt(const ColorMapObject* map, int index) {
    if (!map || index < 0 || index >= map->ColorCount) return {};
    const GifColorType& c = map->Colors[index];
    return {c.Blue, c.Green, c.Red};
}
}  // namespace

TPictureLoadResult DecodeGif(const uint8_t* data, size_t size) {
    // Six bytes is the length of a GIF header; only its three-letter signature is checked here.
    if (size < 6 || std::memcmp(data, "GIF", 3) != 0) return PictureError("not a GIF file");
    TGifInput input{data, size, 0};
    int error = 0;
    std::unique_ptr<GifFileType, TGifCloser> gif(DGifOpen(&input, ReadInput, &error));
    if (!gif) return GifError(error);

    // Any record that is neither an extension nor an image descriptor, such as the trailer, ends
    // the search with no image.
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return GifError(gif->Error);
        if (type == IMAGE_DESC_RECORD_TYPE) break;
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) return GifError(gif->Error);
            while (block)
                if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) return GifError(gif->Error);
            continue;
        }
        return PictureError("the GIF file holds no image");
    }
    if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return GifError(gif->Error);

    const GifImageDesc& image = gif->Image;
    const int64_t left = image.Left, top = image.Top, width = image.Width, height = image.Height;
    std::string text;
    // The image is checked first, then the canvas widened to hold it at its offset. For example, a
    // 100 by 100 screen with a 50-wide image at left 80 gives a 130-wide canvas.
    if (!PictureSizeAcceptable(width, height, size, kPixelsPerByteGif, text)) return PictureError(text);
    const int64_t canvasWidth = std::max<int64_t>(gif->SWidth, left + width);
    const int64_t canvasHeight = std::max<int64_t>(gif->SHeight, top + height);
    if (!PictureSizeAcceptable(canvasWidth, canvasHeight, size, kPixelsPerByteGif, text))
        return PictureError(text);

    const ColorMapObject* map = image.ColorMap ? image.ColorMap : gif->SColorMap;
    TFrameBitmap picture(static_cast<int>(canvasWidth), static_cast<int>(canvasHeight), 24);
    const TPaletteEntry background = ColourAt(gif->SColorMap, gif->SBackGroundColor);
    if (background != TPaletteEntry{})
        for (int y = 0; y < picture.Height(); ++y)
            for (int x = 0; x < picture.Width(); ++x) {
                uint8_t* p = picture.Row(y) + x * 3;
                p[0] = background.Blue;
                p[1] = background.Green;
                p[2] = background.Red;
            }

    std::vector<GifPixelType> line(static_cast<size_t>(width));
    // An interlaced image delivers its rows in four passes. A 5-row image, for example, reads rows
    // 0, 4, 2, 1, 3 in that order.
    static constexpr int kPassStart[] = {0, 4, 2, 1}, kPassStep[] = {8, 8, 4, 2};
    const int passes = image.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const int start = image.Interlace ? kPassStart[pass] : 0, step = image.Interlace ? kPassStep[pass] : 1;
        for (int64_t y = start; y < height; y += step) {
            if (DGifGetLine(gif.get(), line.data(), static_cast<int>(width)) == GIF_ERROR)
                return GifError(gif->Error);
            // The canvas covers left + width and top + height, so this row and its writes fall
            // inside it.
            uint8_t* out = picture.Row(static_cast<int>(top + y)) + left * 3;
            for (int64_t x = 0; x < width; ++x, out += 3) {
                const TPaletteEntry c = ColourAt(map, line[x]);
                out[0] = c.Blue;
                out[1] = c.Green;
                out[2] = c.Red;
            }
        }
    }
    return PictureLoaded(std::move(picture));
}
