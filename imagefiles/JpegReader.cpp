/*
 * Decodes a JPEG held in memory into a 24-bit frame through libjpeg. DecodeJpeg checks the
 * signature, reads the header with ReadJpegHeader, refuses an unknown colour space or an
 * unacceptable size, and allocates the frame and a CMYK row buffer; Decompress then fills the
 * rows. A library error anywhere ends in the Errors message, pixel-losing warnings in Damage, and
 * the decompressor is destroyed once at the end.
 */
#include "JpegReader.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "JpegErrors.h"
#include "PictureLimits.h"

namespace {
// The library's work happens between setjmp and a possible longjmp; only
// trivially destructible objects live in this frame.
bool Decompress(TJpegDecoder* d, TFrameBitmap* picture, uint8_t* cmykRow) {
    // A fatal library error longjmps back here, returning false with Errors.Message already set.
    if (setjmp(d->Errors.Jump)) return false;
    jpeg_decompress_struct* info = &d->Info;
    const bool cmyk = info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK;
    // JCS_EXT_BGR writes blue, green, red straight into the frame rows, the same byte order the
    // CMYK conversion below writes.
    info->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
    jpeg_start_decompress(info);
    // The frame was sized from the header; this guards the row writes should the output size
    // differ, setting a message itself because no library error occurred.
    if (static_cast<int>(info->output_width) != picture->Width() ||
        static_cast<int>(info->output_height) != picture->Height()) {
        snprintf(d->Errors.Message, sizeof d->Errors.Message, "unexpected output size");
        return false;
    }
    // An Adobe CMYK file stores its inks inverted.
    const bool inverted = info->saw_Adobe_marker;
    while (info->output_scanline < info->output_height) {
        const int y = static_cast<int>(info->output_scanline);
        JSAMPROW row = cmyk ? cmykRow : picture->Row(y);
        // If a call yields no row, the loop stops and decoding is finished with the rows it has.
        if (jpeg_read_scanlines(info, &row, 1) != 1) break;
        if (!cmyk) continue;
        uint8_t* out = picture->Row(y);
        for (int x = 0; x < picture->Width(); ++x) {
            int c = cmykRow[x * 4], m = cmykRow[x * 4 + 1], ye = cmykRow[x * 4 + 2], k = cmykRow[x * 4 + 3];
            // After this step every channel holds 255 minus the ink, as Adobe files store it; raw
            // black ink 255 gives k = 0 and so a black pixel.
            if (!inverted) c = 255 - c, m = 255 - m, ye = 255 - ye, k = 255 - k;
            // Blue comes from yellow, green from magenta, red from cyan, each scaled by k with
            // rounding: ye = 128, k = 255 gives (32640 + 127) / 255 = 128.
            out[x * 3] = static_cast<uint8_t>((ye * k + 127) / 255);
            out[x * 3 + 1] = static_cast<uint8_t>((m * k + 127) / 255);
            out[x * 3 + 2] = static_cast<uint8_t>((c * k + 127) / 255);
        }
    }
    jpeg_finish_decompress(info);
    return true;
}
}  // namespace

TPictureLoadResult DecodeJpeg(const uint8_t* data, size_t size) {
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return PictureError("not a JPEG file");
    auto decoder = std::make_unique<TJpegDecoder>();
    decoder->Info.err = InstallJpegErrors(decoder->Errors);
    TPictureLoadResult result;
    if (ReadJpegHeader(decoder.get(), data, size)) {
        const jpeg_decompress_struct& info = decoder->Info;
        std::string error;
        // An unknown colour space is refused before any pixel memory is allocated.
        const bool known = info.jpeg_color_space != JCS_UNKNOWN;
        if (!known) {
            result.Error = "unsupported JPEG colour space";
        } else if (!PictureSizeAcceptable(info.image_width, info.image_height, size, kPixelsPerByteJpeg, error)) {
            result.Error = error;
        } else {
            // The frame and row buffer live in this frame, outside Decompress's setjmp, so a
            // longjmp skips none of their destructors.
            TFrameBitmap picture(static_cast<int>(info.image_width), static_cast<int>(info.image_height), 24);
            std::vector<uint8_t> cmykRow(static_cast<size_t>(picture.Width()) * 4);
            if (!Decompress(decoder.get(), &picture, cmykRow.data()))
                result.Error = std::string("JPEG decoder: ") + decoder->Errors.Message;
            else if (decoder->Errors.Damage[0])
                result.Error = std::string("the picture is damaged: ") + decoder->Errors.Damage;
            else
                result = PictureLoaded(std::move(picture));
        }
    } else {
        result.Error = std::string("JPEG decoder: ") + decoder->Errors.Message;
    }
    // Runs once on every path, whether the header was read or not.
    jpeg_destroy_decompress(&decoder->Info);
    return result;
}
