/*
 * Decodes a PNG held in memory into a 24-bit blue-green-red frame. DecodePng checks the signature
 * and the chunk lengths first. It then feeds libpng from a TPngInput cursor through ReadData.
 * ReadInfo sets limits and reads the header, the size is checked before the frame is allocated,
 * and ReadRows sets the conversions and decodes straight into the frame's rows. A failure at any
 * stage ends with the message in the input's errors and the read structures destroyed.
 */
#include "PngReader.h"

#include <png.h>

#include <cstring>
#include <vector>

#include "PictureLimits.h"
#include "PngErrors.h"

namespace {
// The most libpng may allocate for any one chunk.
constexpr png_alloc_size_t kMaxChunkBytes = 16 * 1024 * 1024;

// Few real files carry more than a handful of ancillary chunks.
constexpr png_uint_32 kMaxCachedChunks = 100;
// Text is never shown, and libpng would keep each text chunk decompressed.
constexpr png_byte kTextChunks[] = "tEXt\0zTXt\0iTXt";

struct TPngInput {
    const uint8_t* Data = nullptr;
    size_t Size = 0;
    size_t At = 0;
    TPngErrors Errors;
};

void ReadData(png_structp png, png_bytep out, png_size_t length) {
    auto* input = static_cast<TPngInput*>(png_get_io_ptr(png));
    // Size - At cannot wrap, since At only grows by lengths checked here. A short file becomes a
    // libpng error and jumps back to the active setjmp.
    if (length > input->Size - input->At) png_error(png, "the file is cut short");
    std::memcpy(out, input->Data + input->At, length);
    input->At += length;
}

// Walks the chunk lengths: libpng allocates a text chunk's whole claimed
// length before it reads it, so a chunk that claims more than the file holds
// is refused here rather than costing gigabytes.
bool ChunksFitTheFile(const uint8_t* data, size_t size) {
    // Chunks start after the 8-byte signature. Each is a 4-byte length, a 4-byte type, the data
    // and a 4-byte CRC, so a 13-byte chunk at 8 puts the next at 33.
    size_t at = 8;
    while (size - at >= 12) {
        // The first byte is widened before the 24-bit shift, so a byte of 128 or more cannot
        // overflow int.
        const uint64_t length = (uint64_t{data[at]} << 24) | (data[at + 1] << 16) | (data[at + 2] << 8) | data[at + 3];
        // The loop guarantees at least 12 bytes remain, so the subtraction cannot wrap.
        if (length > size - at - 12) return false;
        if (std::memcmp(data + at + 4, "IEND", 4) == 0) return true;
        at += 12 + static_cast<size_t>(length);
    }
    return true;
}

// The library's work happens in these two frames, between setjmp and a
// possible longjmp; only trivially destructible objects live in them.
bool ReadInfo(png_structp png, png_infop info, TPngInput* input) {
    // Nonzero when KeepError has jumped back from inside libpng.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, input, ReadData);
    // A header wider or taller than the side limit is refused by the library itself.
    png_set_user_limits(png, kMaxPictureSide, kMaxPictureSide);
    png_set_chunk_malloc_max(png, kMaxChunkBytes);
    png_set_chunk_cache_max(png, kMaxCachedChunks);
    // The 3 is the count of names in kTextChunks, each four letters and a terminating nul.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kTextChunks, 3);
    png_read_info(png, info);
    return true;
}

bool ReadRows(png_structp png, png_infop info, TPngInput* input, png_bytepp rows, png_uint_32 width) {
    if (setjmp(png_jmpbuf(png))) return false;
    const int colour = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    // These transforms turn any colour type and depth into 8-bit samples, three per pixel, in
    // blue-green-red order.
    if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (depth == 16) png_set_strip_16(png);
    png_set_strip_alpha(png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_set_bgr(png);
    // Lets png_read_image run every interlace pass, so each row ends complete.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Guards the 3-bytes-a-pixel layout the frame expects. For example, a width of 100 must give
    // 300.
    if (png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * 3) {
        SetPngError(input->Errors, "unexpected row layout");
        return false;
    }
    png_read_image(png, rows);
    return true;
}
}  // namespace

TPictureLoadResult DecodePng(const uint8_t* data, size_t size) {
    if (size < 8 || png_sig_cmp(data, 0, 8) != 0) return PictureError("not a PNG file");
    if (!ChunksFitTheFile(data, size)) return PictureError("a PNG chunk runs past the end of the file");
    TPngInput input;
    input.Data = data;
    input.Size = size;
    png_structp png = CreatePngReader(input.Errors);
    if (!png) return PictureError("PNG decoder: out of memory");
    png_infop info = png_create_info_struct(png);
    TPictureLoadResult result;
    if (!info) {
        result.Error = "PNG decoder: out of memory";
    } else if (!ReadInfo(png, info, &input)) {
        result.Error = std::string("PNG decoder: ") + input.Errors.Message;
    } else {
        const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
        std::string error;
        // Checked before the frame is allocated, so a header that claims more than the file can
        // hold costs nothing.
        if (!PictureSizeAcceptable(width, height, size, kPixelsPerBytePng, error)) {
            result.Error = error;
        } else {
            TFrameBitmap picture(static_cast<int>(width), static_cast<int>(height), 24);
            // Row pointers into the frame are set up outside the setjmp frames, so this vector's
            // destructor still runs after a longjmp.
            std::vector<png_bytep> rows(height);
            for (png_uint_32 y = 0; y < height; ++y) rows[y] = picture.Row(static_cast<int>(y));
            if (ReadRows(png, info, &input, rows.data(), width)) result = PictureLoaded(std::move(picture));
            else result.Error = std::string("PNG decoder: ") + input.Errors.Message;
        }
    }
    // Runs on every path. A null info is passed as a null pointer.
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return result;
}
