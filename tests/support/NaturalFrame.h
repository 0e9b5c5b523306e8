#pragma once

#include <cstdint>

#include "FrameBitmap.h"

// A camera-like 24-bit frame: a smooth sky-to-ground gradient, a few flat and
// shaded shapes, and mild sensor noise from a fixed seed, so that encoders
// meet both smooth areas and edges. The same size and seed give the same frame.
inline TFrameBitmap NaturalFrame(int width = 352, int height = 288, uint32_t seed = 12345) {
    TFrameBitmap frame(width, height, 24);
    uint32_t state = seed;
    const auto noise = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>((state >> 24) % 9) - 4;
    };
    const auto clamp = [](int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); };
    for (int y = 0; y < height; ++y) {
        uint8_t* row = frame.Row(y);
        for (int x = 0; x < width; ++x) {
            const bool ground = y > height * 3 / 5;
            int r = ground ? 60 + x * 60 / width : 90 + y * 100 / height;
            int g = ground ? 110 + y * 40 / height : 140 + y * 80 / height;
            int b = ground ? 40 : 230 - y * 60 / height;
            const int dx = x - width / 3, dy = y - height / 3;
            if (dx * dx + dy * dy < (height / 6) * (height / 6)) {  // a shaded sun
                r = 250 - (dx * dx + dy * dy) / 40;
                g = 220 - (dx * dx + dy * dy) / 60;
                b = 80;
            }
            if (x > width * 2 / 3 && x < width * 5 / 6 && y > height / 2 && y < height * 4 / 5) {  // a house
                r = 170, g = 50, b = 40;
            }
            const int n = noise();
            row[x * 3] = clamp(b + n);
            row[x * 3 + 1] = clamp(g + n);
            row[x * 3 + 2] = clamp(r + n);
        }
    }
    return frame;
}
