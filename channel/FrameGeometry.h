#pragma once

#include "FrameBitmap.h"

// Bilinear resize in place to width x height, 15-bit fixed point. Frames less
// than 10 pixels wide or high are left exactly as they are.
void ImgResize(TFrameBitmap& frame, int width, int height);

// The centre part of the frame that zoom `zoom` (9..29, of 30) keeps visible.
struct TCropRect {
    int Left, Top, Width, Height;
    bool operator==(const TCropRect&) const = default;
};
TCropRect CropRectangle(int frameWidth, int frameHeight, int zoom);

// Replaces the frame with its centre part enlarged (nearest neighbour) to the
// frame's own size.
void Crop(TFrameBitmap& frame, int zoom);
