#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FrameBitmap.h"
#include "RunTool.h"
#include "TempFolder.h"

// Helpers of the picture file tests: reading the independent readers' output
// and comparing pictures.

// Reads a binary PPM (P6, maxval 255) as a 24-bit frame; empty when malformed.
inline TFrameBitmap ParsePpm(const std::string& data) {
    int width = 0, height = 0, maxval = 0, consumed = 0;
    if (std::sscanf(data.c_str(), "P6 %d %d %d%n", &width, &height, &maxval, &consumed) != 3 || maxval != 255)
        return {};
    const size_t start = static_cast<size_t>(consumed) + 1;
    if (data.size() < start + static_cast<size_t>(width) * height * 3) return {};
    TFrameBitmap frame(width, height, 24);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = reinterpret_cast<const uint8_t*>(data.data()) + start + (static_cast<size_t>(y) * width + x) * 3;
            uint8_t* out = frame.Row(y) + x * 3;
            out[0] = p[2];
            out[1] = p[1];
            out[2] = p[0];
        }
    return frame;
}

// Mean absolute difference per sample of two 24-bit frames of one size.
inline double MeanAbsoluteDifference(const TFrameBitmap& a, const TFrameBitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return 1e9;
    uint64_t sum = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width() * 3; ++x) sum += std::abs(a.Row(y)[x] - b.Row(y)[x]);
    return static_cast<double>(sum) / (static_cast<double>(a.Width()) * a.Height() * 3);
}

// Largest difference of one sample between two 24-bit frames of one size.
inline int MaxAbsoluteDifference(const TFrameBitmap& a, const TFrameBitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return 256;
    int most = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width() * 3; ++x) most = std::max(most, std::abs(a.Row(y)[x] - b.Row(y)[x]));
    return most;
}

inline uint16_t U16At(const std::vector<uint8_t>& d, size_t at) { return static_cast<uint16_t>(d[at] | (d[at + 1] << 8)); }
inline uint32_t U32At(const std::vector<uint8_t>& d, size_t at) {
    return d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) | (static_cast<uint32_t>(d[at + 3]) << 24);
}
inline int32_t I32At(const std::vector<uint8_t>& d, size_t at) { return static_cast<int32_t>(U32At(d, at)); }
