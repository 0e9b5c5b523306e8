#pragma once

#include "FrameBitmap.h"

// In-place pixel work of the snapshot chain. Every operation takes a frame of
// any depth, works on 24 bits and leaves the frame 24-bit.

// Grey by the plain mean: g = (R + G + B) / 3, truncated.
void ConvertBitmapToGrayscale2(TFrameBitmap& frame);

// Adds `offset` (-200..200) to every value, clamped, and returns the light
// level: the sum of the red values of row `darkLineY` before the offset.
// A row outside the frame measures 0.
int BrightChange(TFrameBitmap& frame, int offset, int darkLineY);

// Moves every value towards 127 by (|127 - v| * amount) / 255, amount -100..0.
void Contrast(TFrameBitmap& frame, int amount);

// Adds the three colour offsets (-100..100) to their channels, clamped.
void ColourChange(TFrameBitmap& frame, int red, int green, int blue);

// Cross-kernel sharpening with centre weight n - (n-1)/5 and -(n-1)/5 on each
// of the four neighbours, in 16-bit fixed point. Border pixels stay as they
// are; frames under 3 pixels in either direction and n < 1 pass unchanged.
void Sharpen(TFrameBitmap& frame, float amount);
