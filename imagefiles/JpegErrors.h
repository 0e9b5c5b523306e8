#pragma once

// libjpeg's error handling for our encoder and decoder: a fatal error jumps
// back to the setjmp of the call that started the work, with the library's
// message kept; warnings are counted, never printed, and the first one that
// means pixels were lost (data cut off or corrupt) is kept as damage.
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

struct TJpegErrors {
    jpeg_error_mgr Manager{};
    std::jmp_buf Jump{};
    char Message[JMSG_LENGTH_MAX] = {};
    int Warnings = 0;
    char Damage[JMSG_LENGTH_MAX] = {};  // empty while the data is whole
};

// Sets the manager's handlers and returns it for cinfo.err.
jpeg_error_mgr* InstallJpegErrors(TJpegErrors& errors);

// Ends decoding with "too many scans" past the scans real progressive files
// use (about ten), so a file of thousands of tiny scans costs little.
void InstallScanLimit(jpeg_decompress_struct& info, jpeg_progress_mgr& progress);

// One decompression from memory with the handlers and limits above; the
// caller sets Info.err from Errors and ends with jpeg_destroy_decompress.
struct TJpegDecoder {
    jpeg_decompress_struct Info{};
    TJpegErrors Errors;
    jpeg_progress_mgr Progress{};
};

// Creates the decompressor on `data` and reads the header; false with
// Errors.Message set when the library gave up.
bool ReadJpegHeader(TJpegDecoder* d, const uint8_t* data, size_t size);
