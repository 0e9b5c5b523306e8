#include "JpegErrors.h"

namespace {
void ExitWithMessage(j_common_ptr cinfo) {
    auto* errors = reinterpret_cast<TJpegErrors*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, errors->Message);
    std::longjmp(errors->Jump, 1);
}

// Warnings after which the decoder fills the rest of the picture with
// grey or garbage; extraneous bytes between markers lose nothing.
bool LosesPixels(int code) {
    return code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER || code == JWRN_HUFF_BAD_CODE ||
           code == JWRN_MUST_RESYNC;
}

void CountWarning(j_common_ptr cinfo, int level) {
    if (level >= 0) return;
    auto* errors = reinterpret_cast<TJpegErrors*>(cinfo->err);
    ++errors->Warnings;
    if (!errors->Damage[0] && LosesPixels(cinfo->err->msg_code))
        (*cinfo->err->format_message)(cinfo, errors->Damage);
}
constexpr int kMaxScans = 100;
constexpr long kMaxLibraryMemory = 512L * 1024 * 1024;

void LimitScans(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor) return;
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > kMaxScans) {
        auto* errors = reinterpret_cast<TJpegErrors*>(cinfo->err);
        snprintf(errors->Message, sizeof errors->Message, "too many scans");
        std::longjmp(errors->Jump, 1);
    }
}
}  // namespace

void InstallScanLimit(jpeg_decompress_struct& info, jpeg_progress_mgr& progress) {
    progress.progress_monitor = LimitScans;
    info.progress = &progress;
}

jpeg_error_mgr* InstallJpegErrors(TJpegErrors& errors) {
    jpeg_std_error(&errors.Manager);
    errors.Manager.error_exit = ExitWithMessage;
    errors.Manager.emit_message = CountWarning;
    return &errors.Manager;
}

// The library's work happens between setjmp and a possible longjmp; only
// trivially destructible objects live in this frame.
bool ReadJpegHeader(TJpegDecoder* d, const uint8_t* data, size_t size) {
    if (setjmp(d->Errors.Jump)) return false;
    jpeg_create_decompress(&d->Info);
    d->Info.mem->max_memory_to_use = kMaxLibraryMemory;
    InstallScanLimit(d->Info, d->Progress);
    jpeg_mem_src(&d->Info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&d->Info, TRUE);
    return true;
}
