#pragma once

#include <optional>
#include <string>

#include "FrameBitmap.h"
#include "SourceFailure.h"

// A still picture file as a source: each grab reads and decodes the file
// once, as it stands then.
class TStillPictureSource {
  public:
    explicit TStillPictureSource(std::string path) : Path_(std::move(path)) {}

    // Reads the picture into `frame`; false, with the reason kept, when it
    // cannot be read.
    bool Grab(TFrameBitmap& frame);
    // Why the last grab failed. A missing file may still appear; a file
    // the readers refuse is final.
    std::optional<TSourceFailure> Failure() const { return Failure_; }

  private:
    std::string Path_;
    std::optional<TSourceFailure> Failure_;
};
