/*
 * Each grab decodes the picture file afresh and keeps why it failed for Failure().
 */
#include "StillPictureSource.h"

#include <filesystem>

#include "ImageFiles.h"

bool TStillPictureSource::Grab(TFrameBitmap& frame) {
    TPictureLoadResult picture = LoadPictureAnyCase(Path_);
    if (picture.Ok) {
        Failure_.reset();
        frame = std::move(picture.Picture);
        return true;
    }
    std::error_code error;
    // A file that exists but cannot be decoded, or whose existence cannot be checked, is a final
    // failure.
    const bool present = std::filesystem::exists(Path_, error) || error;
    Failure_ = TSourceFailure{picture.Error, present};
    return false;
}
