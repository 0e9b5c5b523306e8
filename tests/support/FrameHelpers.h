#pragma once

#include <cstdint>

#include "FrameBitmap.h"

// A 24-bit frame filled with one colour.
inline TFrameBitmap UniformFrame(int width, int height, uint8_t b, uint8_t g, uint8_t r) {
    TFrameBitmap frame(width, height, 24);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            frame.Row(y)[x * 3] = b;
            frame.Row(y)[x * 3 + 1] = g;
            frame.Row(y)[x * 3 + 2] = r;
        }
    return frame;
}

// A frame whose pixels differ everywhere, so that resampling faults show.
inline TFrameBitmap PatternFrame(int width, int height) {
    TFrameBitmap frame(width, height, 24);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            frame.Row(y)[x * 3] = static_cast<uint8_t>(x * 7 + y * 3);
            frame.Row(y)[x * 3 + 1] = static_cast<uint8_t>(x * 2 + y * 11);
            frame.Row(y)[x * 3 + 2] = static_cast<uint8_t>((x ^ y) * 5);
        }
    return frame;
}

inline void SetPixel(TFrameBitmap& frame, int x, int y, uint8_t b, uint8_t g, uint8_t r) {
    frame.Row(y)[x * 3] = b;
    frame.Row(y)[x * 3 + 1] = g;
    frame.Row(y)[x * 3 + 2] = r;
}

struct TBgr {
    int B, G, R;
    bool operator==(const TBgr&) const = default;
};

inline TBgr PixelAt(const TFrameBitmap& frame, int x, int y) {
    const uint8_t* p = frame.Row(y) + x * 3;
    return {p[0], p[1], p[2]};
}

// Whether the 60 x 12 pixels from (x, y) hold a stamp: much opaque white
// (its box) and some near-black (its text).
inline bool HasStampAt(const TFrameBitmap& picture, int x, int y) {
    int white = 0, dark = 0;
    for (int row = y; row < y + 12 && row < picture.Height(); ++row)
        for (int column = x; column < x + 60 && column < picture.Width(); ++column) {
            const TPaletteEntry p = picture.PixelColour(column, row);
            white += p.Red == 255 && p.Green == 255 && p.Blue == 255;
            dark += p.Red < 80 && p.Green < 80 && p.Blue < 80;
        }
    return white > 100 && dark > 20;
}
