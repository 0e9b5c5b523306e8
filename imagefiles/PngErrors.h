#pragma once

// libpng's error handling for our encoder and decoder: a fatal error jumps
// back to the setjmp of the call that started the work, with the library's
// message kept; warnings are dropped.
#include <png.h>

struct TPngErrors {
    char Message[200] = {};
};

// A read or write structure whose errors land in `errors`; null when out of
// memory.
png_structp CreatePngReader(TPngErrors& errors);
png_structp CreatePngWriter(TPngErrors& errors);

// Keeps `message` as the reason, for failures noticed outside the library.
void SetPngError(TPngErrors& errors, const char* message);
