/*
 * Connects libpng to a TPngErrors: a fatal error keeps its message there and longjmps to the
 * caller's setjmp, and warnings are ignored.
 */
#include "PngErrors.h"

#include <cstring>

namespace {
void KeepError(png_structp png, png_const_charp message) {
    SetPngError(*static_cast<TPngErrors*>(png_get_error_ptr(png)), message);
    png_longjmp(png, 1);
}

void DropWarning(png_structp, png_const_charp) {}
}  // namespace

png_structp CreatePngReader(TPngErrors& errors) {
    return png_create_read_struct(PNG_LIBPNG_VER_STRING, &errors, KeepError, DropWarning);
}

png_structp CreatePngWriter(TPngErrors& errors) {
    return png_create_write_struct(PNG_LIBPNG_VER_STRING, &errors, KeepError, DropWarning);
}

void SetPngError(TPngErrors& errors, const char* message) {
    // The last byte is never written and starts as zero, so the message stays terminated.
    std::strncpy(errors.Message, message, sizeof errors.Message - 1);
}
