#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <string>
#include <vector>

#include "FrameBitmap.h"
#include "TempFolder.h"

// Helpers of the picture file tests: running the independent command-line
// readers, and comparing pictures.

// Whether a program is on the PATH.
inline bool HaveTool(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Skips the test when the tool is missing, except in CI, where the test
// script has installed it and its absence is a failure.
#define REQUIRE_TOOL(name)                                                           \
    do {                                                                             \
        if (!HaveTool(name)) {                                                       \
            if (std::getenv("CI")) FAIL() << (name) << " is not installed";          \
            GTEST_SKIP() << (name) << " is not installed";                           \
        }                                                                            \
    } while (0)

struct TToolRun {
    int ExitCode = -1;
    std::string Output;  // standard output and standard error
};

inline TToolRun RunTool(const std::string& command) {
    TToolRun run;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.Output.append(buffer, n);
    const int status = pclose(pipe);
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

inline std::vector<uint8_t> FileBytes(const std::string& path) {
    const std::vector<char> bytes = ReadBytes(path);
    return {bytes.begin(), bytes.end()};
}

inline void PutFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    WriteBytes(path, std::vector<char>(bytes.begin(), bytes.end()));
}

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
