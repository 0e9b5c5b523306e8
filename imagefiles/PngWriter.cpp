/*
 * Encodes a frame as an 8-bit RGB PNG into a byte vector. EncodePng converts frames that are not
 * 24-bit, then creates a libpng writer whose output callback appends to the vector. It runs
 * Compress inside its own setjmp frame and turns any failure into a TImageWriteError that carries
 * the kept message.
 */
#include "PngWriter.h"

#include <png.h>

#include <cstring>
#include <new>
#include <string>

#include "ImageWriteError.h"
#include "PngErrors.h"

namespace {
struct TPngOutput {
    std::vector<uint8_t>* Out = nullptr;
    TPngErrors Errors;
};

// png_error is called only after the catch handler has ended, so its longjmp never leaves a catch
// block.
void AppendData(png_structp png, png_bytep data, png_size_t length) {
    auto* output = static_cast<TPngOutput*>(png_get_io_ptr(png));
    bool ok = true;
    try {
        output->Out->insert(output->Out->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    if (!ok) png_error(png, "out of memory");
}

void NoFlush(png_structp) {}

// The library's work between setjmp and a possible longjmp; only trivially
// destructible objects live in this frame.
bool Compress(png_structp png, png_infop info, TPngOutput* output, const TFrameBitmap& frame) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, output, AppendData, NoFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(frame.Width()), static_cast<png_uint_32>(frame.Height()),
                 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 7);
    // One fixed filter for every row, instead of a choice made per row.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_write_info(png, info);
    // Rows are stored blue first, so libpng is told to swap them into RGB order.
    png_set_bgr(png);
    for (int y = 0; y < frame.Height(); ++y) png_write_row(png, const_cast<png_bytep>(frame.Row(y)));
    png_write_end(png, info);
    return true;
}
}  // namespace

std::vector<uint8_t> EncodePng(const TFrameBitmap& source) {
    if (source.IsEmpty()) throw TImageWriteError("The picture is empty: nothing to write");
    // Stays empty when the source is already 24-bit, which avoids a copy. frame then refers to
    // whichever of the two holds the pixels.
    const TFrameBitmap converted = source.PixelFormat() == 24 ? TFrameBitmap() : ConvertTo24Bit(source);
    const TFrameBitmap& frame = source.PixelFormat() == 24 ? source : converted;

    std::vector<uint8_t> out;
    // One byte per pixel plus header room is only a starting capacity; AppendData grows the vector
    // as needed.
    out.reserve(static_cast<size_t>(frame.Width()) * frame.Height() + 1024);
    TPngOutput output;
    output.Out = &out;
    png_structp png = CreatePngWriter(output.Errors);
    if (!png) throw TImageWriteError("PNG encoder: out of memory");
    png_infop info = png_create_info_struct(png);
    // With no info structure the reason is kept, Compress is skipped and ok is false.
    if (!info) SetPngError(output.Errors, "out of memory");
    const bool ok = info && Compress(png, info, &output, frame);
    // Both structures are destroyed before any throw, on every path.
    png_destroy_write_struct(&png, &info);
    if (!ok) throw TImageWriteError(std::string("PNG encoder: ") + output.Errors.Message);
    return out;
}
