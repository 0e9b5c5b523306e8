/*
 * Encodes a frame into an in-memory JPEG with the library's compressor and a custom destination
 * that collects the output in a vector. EncodeJpeg checks the size, converts the frame to 24 bits
 * if needed, wires up the destination callbacks and the error handler, then calls Compress, which
 * holds the setjmp point. The library calls InitDestination at the start, EmptyOutput each time
 * the 64 KiB chunk fills, and TermDestination at the end to flush the partly filled chunk. A
 * library error longjmps back into Compress, which returns false; EncodeJpeg then destroys the
 * compressor and throws with the collected message.
 */
#include "JpegWriter.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string>

#include "ImageWriteError.h"
#include "JpegErrors.h"

namespace {
// A destination that appends the library's output to a vector.
struct TVectorDestination {
    // Must stay the first member, because the callbacks cast the library's destination pointer
    // back to TVectorDestination.
    jpeg_destination_mgr Manager{};
    std::vector<uint8_t>* Out = nullptr;
    // The staging area the library writes into; it makes the struct about 64 KiB, and EncodeJpeg
    // keeps the struct on the heap.
    JOCTET Chunk[65536];
};

// Resets the library's write cursor to the start of Chunk with the whole chunk free; it runs at
// the start and after every flush.
void InitDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<TVectorDestination*>(cinfo->dest);
    dest->Manager.next_output_byte = dest->Chunk;
    dest->Manager.free_in_buffer = sizeof dest->Chunk;
}

// An allocation failure is returned as false rather than thrown, so no exception passes through
// the library's C code; the callers turn it into a library error.
bool Append(j_compress_ptr cinfo, size_t length) {
    auto* dest = reinterpret_cast<TVectorDestination*>(cinfo->dest);
    try {
        dest->Out->insert(dest->Out->end(), dest->Chunk, dest->Chunk + length);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// On allocation failure, raising the error exit longjmps back to Compress's setjmp. Otherwise TRUE
// tells the library that the rewound buffer is free again.
boolean EmptyOutput(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<TVectorDestination*>(cinfo->dest);
    if (!Append(cinfo, sizeof dest->Chunk)) {
        cinfo->err->msg_code = JERR_OUT_OF_MEMORY;
        (*cinfo->err->error_exit)(reinterpret_cast<j_common_ptr>(cinfo));
    }
    InitDestination(cinfo);
    return TRUE;
}

// Flushes only the used part: with 1000 bytes still free, the first 64536 bytes of Chunk are
// appended.
void TermDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<TVectorDestination*>(cinfo->dest);
    if (!Append(cinfo, sizeof dest->Chunk - dest->Manager.free_in_buffer)) {
        cinfo->err->msg_code = JERR_OUT_OF_MEMORY;
        (*cinfo->err->error_exit)(reinterpret_cast<j_common_ptr>(cinfo));
    }
}

// Everything the library does between setjmp and a possible longjmp; only
// trivially destructible objects live in this frame.
bool Compress(jpeg_compress_struct* cinfo, TJpegErrors* errors, TVectorDestination* dest,
              const TFrameBitmap& frame, int quality) {
    // setjmp returns nonzero when the error handler longjmps here after a library failure.
    if (setjmp(errors->Jump)) return false;
    jpeg_create_compress(cinfo);
    cinfo->dest = &dest->Manager;
    cinfo->image_width = static_cast<JDIMENSION>(frame.Width());
    cinfo->image_height = static_cast<JDIMENSION>(frame.Height());
    // Three interleaved samples per pixel, matching the rows of a 24-bit frame.
    cinfo->input_components = 3;
#ifdef JCS_EXTENSIONS
    // With the extended colour spaces, the library reads the frame's blue-green-red byte order
    // directly, so rows are passed without copying.
    cinfo->in_color_space = JCS_EXT_BGR;
#else
    cinfo->in_color_space = JCS_RGB;
#endif
    // The defaults depend on the input colour space, so they must be set after it. The quality
    // call then rescales the quantisation tables, and TRUE limits them to baseline values.
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, quality, TRUE);
    jpeg_start_compress(cinfo, TRUE);
#ifndef JCS_EXTENSIONS
    // A one-row RGB scratch buffer from the library's per-image pool, freed along with the
    // compressor.
    JSAMPLE* rgb = static_cast<JSAMPLE*>((*cinfo->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, static_cast<size_t>(frame.Width()) * 3));
#endif
    while (cinfo->next_scanline < cinfo->image_height) {
        const int y = static_cast<int>(cinfo->next_scanline);
#ifdef JCS_EXTENSIONS
        // The library takes a non-const row but only reads it.
        JSAMPROW row = const_cast<JSAMPLE*>(frame.Row(y));
#else
        const uint8_t* bgr = frame.Row(y);
        for (int x = 0; x < frame.Width(); ++x) {
            // Swaps the first and third bytes of each pixel to turn the frame's blue-green-red
            // order into red-green-blue.
            rgb[x * 3] = bgr[x * 3 + 2];
            rgb[x * 3 + 1] = bgr[x * 3 + 1];
            rgb[x * 3 + 2] = bgr[x * 3];
        }
        JSAMPROW row = rgb;
#endif
        // One row per call; next_scanline advances by the rows written, which is what ends the
        // loop.
        jpeg_write_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_compress(cinfo);
    return true;
}
}  // namespace

std::vector<uint8_t> EncodeJpeg(const TFrameBitmap& source, int quality) {
    if (source.IsEmpty()) throw TImageWriteError("The picture is empty: nothing to write");
    // 65500 is the largest dimension the library accepts.
    if (source.Width() > 65500 || source.Height() > 65500)
        throw TImageWriteError("The picture is too large for a JPEG file");
    // Only frames that are not 24-bit are converted; a 24-bit source is used in place and
    // `converted` stays empty.
    const TFrameBitmap converted = source.PixelFormat() == 24 ? TFrameBitmap() : ConvertTo24Bit(source);
    const TFrameBitmap& frame = source.PixelFormat() == 24 ? source : converted;

    std::vector<uint8_t> out;
    // Guesses a quarter of a byte per pixel plus 1024; for 1000x1000 that reserves 251024 bytes,
    // and the vector grows beyond it if needed.
    out.reserve(static_cast<size_t>(frame.Width()) * frame.Height() / 4 + 1024);
    jpeg_compress_struct cinfo{};
    TJpegErrors errors;
    // The error handler must be installed before jpeg_create_compress, which can already fail.
    cinfo.err = InstallJpegErrors(errors);
    auto dest = std::make_unique<TVectorDestination>();
    dest->Out = &out;
    dest->Manager.init_destination = InitDestination;
    dest->Manager.empty_output_buffer = EmptyOutput;
    dest->Manager.term_destination = TermDestination;
    const bool ok = Compress(&cinfo, &errors, dest.get(), frame, std::clamp(quality, 1, 100));
    // Runs on both paths, so the library's memory is released after a failed compression as well.
    jpeg_destroy_compress(&cinfo);
    if (!ok) throw TImageWriteError(std::string("JPEG encoder: ") + errors.Message);
    return out;
}
