/*
 * Routes libjpeg errors: a fatal one stores the formatted message and longjmps to the caller's
 * setjmp, and warnings are counted.
 */
#include "JpegErrors.h"

namespace {
void ExitWithMessage(j_common_ptr cinfo) {
    auto* errors = reinterpret_cast<TJpegErrors*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, errors->Message);
    std::longjmp(errors->Jump, 1);
}

void CountWarning(j_common_ptr cinfo, int level) {
    // libjpeg passes -1 for warnings; trace levels 0 and up are dropped.
    if (level < 0) ++reinterpret_cast<TJpegErrors*>(cinfo->err)->Warnings;
}
}  // namespace

jpeg_error_mgr* InstallJpegErrors(TJpegErrors& errors) {
    jpeg_std_error(&errors.Manager);
    errors.Manager.error_exit = ExitWithMessage;
    errors.Manager.emit_message = CountWarning;
    return &errors.Manager;
}
