#pragma once

// libjpeg's error handling for our encoder and decoder: a fatal error jumps
// back to the setjmp of the call that started the work, with the library's
// message kept; warnings are counted, never printed.
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

struct TJpegErrors {
    jpeg_error_mgr Manager{};
    std::jmp_buf Jump{};
    char Message[JMSG_LENGTH_MAX] = {};
    int Warnings = 0;
};

// Sets the manager's handlers and returns it for cinfo.err.
jpeg_error_mgr* InstallJpegErrors(TJpegErrors& errors);
