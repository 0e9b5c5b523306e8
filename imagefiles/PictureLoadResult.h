#pragma once

#include <string>

#include "FrameBitmap.h"

// Result of reading a picture file into a 24-bit frame; every reader gives one.
struct TPictureLoadResult {
    bool Ok = false;
    TFrameBitmap Picture;
    std::string Error;  // why it failed, for a message
};
