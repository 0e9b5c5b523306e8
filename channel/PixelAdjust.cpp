#include "PixelAdjust.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// The loops below run over whole rows of bytes with no branches that depend on
// earlier pixels, so that the compiler can vectorise them.

namespace {
inline uint8_t ClampByte(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

void AddClamped(uint8_t* bytes, size_t count, int offset) {
    for (size_t i = 0; i < count; ++i) bytes[i] = ClampByte(bytes[i] + offset);
}

// Adds the pixel-repeating offset pattern (b, g, r) to a run of pixels.
void AddClampedPattern(uint8_t* bytes, size_t pixels, int b, int g, int r) {
    for (size_t i = 0; i < pixels; ++i) {
        bytes[i * 3] = ClampByte(bytes[i * 3] + b);
        bytes[i * 3 + 1] = ClampByte(bytes[i * 3 + 1] + g);
        bytes[i * 3 + 2] = ClampByte(bytes[i * 3 + 2] + r);
    }
}
}  // namespace

void ConvertBitmapToGrayscale2(TFrameBitmap& frame) {
    EnsureFrame24Bit(frame);
    const size_t pixels = static_cast<size_t>(frame.Width()) * frame.Height();
    uint8_t* p = frame.Bits();
    for (size_t i = 0; i < pixels; ++i) {
        const unsigned sum = p[i * 3] + p[i * 3 + 1] + p[i * 3 + 2];
        const uint8_t g = static_cast<uint8_t>(sum / 3);
        p[i * 3] = g;
        p[i * 3 + 1] = g;
        p[i * 3 + 2] = g;
    }
}

int BrightChange(TFrameBitmap& frame, int offset, int darkLineY) {
    EnsureFrame24Bit(frame);
    int level = 0;
    if (darkLineY >= 0 && darkLineY < frame.Height()) {
        const uint8_t* row = frame.Row(darkLineY);
        for (int x = 0; x < frame.Width(); ++x) level += row[x * 3 + 2];
    }
    if (offset != 0) AddClamped(frame.Bits(), frame.ByteCount(), offset);
    return level;
}

void Contrast(TFrameBitmap& frame, int amount) {
    EnsureFrame24Bit(frame);
    if (amount == 0) return;
    uint8_t* p = frame.Bits();
    const size_t count = frame.ByteCount();
    const int c = -amount;  // 0..100, so |127 - v| * c fits in 16 bits
    for (size_t i = 0; i < count; ++i) {
        const int v = p[i];
        const int distance = v > 127 ? v - 127 : 127 - v;
        const unsigned m = static_cast<unsigned>(distance * c);  // 0..12800
        const int shift = static_cast<int>((m + 1 + (m >> 8)) >> 8);  // m / 255 exactly
        p[i] = static_cast<uint8_t>(v > 127 ? v - shift : v + shift);
    }
}

void ColourChange(TFrameBitmap& frame, int red, int green, int blue) {
    EnsureFrame24Bit(frame);
    if (red == 0 && green == 0 && blue == 0) return;
    AddClampedPattern(frame.Bits(), static_cast<size_t>(frame.Width()) * frame.Height(), blue,
                      green, red);
}

void Sharpen(TFrameBitmap& frame, float amount) {
    if (frame.Width() < 3 || frame.Height() < 3 || amount < 1.0f) return;
    const float f = (amount - 1.0f) / 5.0f;
    const int k = static_cast<int>(std::lround(f * 65536.0f));
    const int c = static_cast<int>(std::lround(amount * 65536.0f));
    EnsureFrame24Bit(frame);

    const int w = frame.Width();
    const int h = frame.Height();
    const size_t stride = static_cast<size_t>(frame.Stride());
    const std::vector<uint8_t> input(frame.Bits(), frame.Bits() + frame.ByteCount());
    // Border rows and columns keep their input values, which are already in place.
    const size_t inner = static_cast<size_t>(w - 2) * 3;
    for (int y = 1; y < h - 1; ++y) {
        const uint8_t* mid = input.data() + y * stride + 3;
        const uint8_t* above = mid - stride;
        const uint8_t* below = mid + stride;
        uint8_t* out = frame.Row(y) + 3;
        for (size_t i = 0; i < inner; ++i) {
            const int centre = mid[i];
            const int sum = centre + mid[i - 3] + mid[i + 3] + above[i] + below[i];
            const int v = ((centre * c + 32767) >> 16) - ((sum * k + 32767) >> 16);
            out[i] = ClampByte(v);
        }
    }
}
