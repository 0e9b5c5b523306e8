#pragma once

// Shared body of the reader fuzz targets: decode, then insist that the result
// is either an error with a reason or a sane 24-bit picture.
#include <cstdlib>

#include "PictureLimits.h"
#include "PictureLoadResult.h"

inline int FuzzOneReader(TPictureLoadResult (*decode)(const uint8_t*, size_t), const uint8_t* data, size_t size) {
    const TPictureLoadResult r = decode(data, size);
    if (!r.Ok) {
        if (r.Error.empty()) std::abort();
        return 0;
    }
    const TFrameBitmap& p = r.Picture;
    if (p.IsEmpty() || p.PixelFormat() != 24 || p.Width() > kMaxPictureSide || p.Height() > kMaxPictureSide)
        std::abort();
    return 0;
}

#define FOTELLO_FUZZ_READER(decode)                                                      \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {            \
        return FuzzOneReader(decode, data, size);                                        \
    }
