#pragma once

#include "FrameBitmap.h"

// Bilinear resize in place to width x height, 15-bit fixed point. Frames less
// than 10 pixels wide or high are left exactly as they are.
void ImgResize(TFrameBitmap& frame, int width, int height);

// The rows of a 24-bit picture held elsewhere (a grabbed frame's buffer);
// rows may be padded, Stride bytes apart.
struct TPixelRows {
    const uint8_t* First;
    size_t Stride;
    int Width, Height;
};

// Makes `target` the picture of `source` (at least 10 x 10 pixels) resized
// to width x height (both > 0), exactly as ImgResize would, reading the
// source where it lies instead of copying it first.
void ResizeInto(const TPixelRows& source, TFrameBitmap& target, int width, int height);

// The centre part of the frame that zoom `zoom` (9..29, of 30) keeps visible.
struct TCropRect {
    int Left, Top, Width, Height;
    bool operator==(const TCropRect&) const = default;
};
TCropRect CropRectangle(int frameWidth, int frameHeight, int zoom);

// Replaces the frame with its centre part enlarged (nearest neighbour) to the
// frame's own size.
void Crop(TFrameBitmap& frame, int zoom);
