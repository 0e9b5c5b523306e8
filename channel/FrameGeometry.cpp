#include "FrameGeometry.h"

#include <cmath>
#include <vector>

void ImgResize(TFrameBitmap& frame, int width, int height) {
    if (frame.Width() < 10 || frame.Height() < 10 || width <= 0 || height <= 0) return;
    EnsureFrame24Bit(frame);
    const TFrameBitmap source = frame;
    frame.SetSize(width, height, 24);

    const uint32_t xstep = static_cast<uint32_t>((source.Width() - 1) * 32768u / width);
    const uint32_t ystep = static_cast<uint32_t>((source.Height() - 1) * 32768u / height);

    // Per output column: the source byte offset and the horizontal fraction.
    std::vector<uint32_t> columnOffset(width);
    std::vector<uint32_t> columnFraction(width);
    for (int x = 0; x < width; ++x) {
        const uint32_t sx = static_cast<uint32_t>(x) * xstep;
        columnOffset[x] = (sx >> 15) * 3;
        columnFraction[x] = sx & 32767;
    }

    for (int y = 0; y < height; ++y) {
        const uint32_t sy = static_cast<uint32_t>(y) * ystep;
        const uint32_t fy = sy & 32767;
        const uint8_t* top = source.Row(static_cast<int>(sy >> 15));
        const uint8_t* bottom = top + source.Stride();
        uint8_t* out = frame.Row(y);
        for (int x = 0; x < width; ++x) {
            const uint32_t fx = columnFraction[x];
            const uint32_t wTR = (fx * (32768 - fy)) >> 15;
            const uint32_t wTL = (32768 - fy) - wTR;
            const uint32_t wBR = (fx * fy) >> 15;
            const uint32_t wBL = fy - wBR;
            const uint8_t* t = top + columnOffset[x];
            const uint8_t* b = bottom + columnOffset[x];
            for (int ch = 0; ch < 3; ++ch) {
                out[x * 3 + ch] = static_cast<uint8_t>(
                    (t[ch] * wTL + t[ch + 3] * wTR + b[ch] * wBL + b[ch + 3] * wBR) >> 15);
            }
        }
    }
}

namespace {
// trunc(n * z) of the exact product, not of the product rounded to a double:
// 288 * (20 / 30.0) is 191.99999999999997 exactly, which a double rounds to 192.
int TruncatedExactProduct(int n, double z) {
    const double rounded = n * z;
    const double error = std::fma(static_cast<double>(n), z, -rounded);
    double whole = std::trunc(rounded);
    if (whole == rounded && error < 0) whole -= 1;
    return static_cast<int>(whole);
}
}  // namespace

TCropRect CropRectangle(int frameWidth, int frameHeight, int zoom) {
    const double z = zoom / 30.0;
    const int cw = TruncatedExactProduct(frameWidth, z);
    const int ch = TruncatedExactProduct(frameHeight, z);
    return {frameWidth / 2 - cw / 2, frameHeight / 2 - ch / 2, cw, ch};
}

void Crop(TFrameBitmap& frame, int zoom) {
    EnsureFrame24Bit(frame);
    const int w = frame.Width();
    const int h = frame.Height();
    const TCropRect rect = CropRectangle(w, h, zoom);
    if (rect.Width <= 0 || rect.Height <= 0) return;
    const TFrameBitmap source = frame;

    // Each output pixel takes the source pixel whose area holds its centre.
    std::vector<uint32_t> columnOffset(w);
    for (int x = 0; x < w; ++x)
        columnOffset[x] = static_cast<uint32_t>(rect.Left + (2 * x + 1) * rect.Width / (2 * w)) * 3;
    for (int y = 0; y < h; ++y) {
        const uint8_t* in = source.Row(rect.Top + (2 * y + 1) * rect.Height / (2 * h));
        uint8_t* out = frame.Row(y);
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = in + columnOffset[x];
            out[x * 3] = p[0];
            out[x * 3 + 1] = p[1];
            out[x * 3 + 2] = p[2];
        }
    }
}
