// The TIFF writer at each frame size: building the file image, and the
// whole write through a temporary file renamed over the destination.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>

#include "Bmp2Tiff.h"
#include "FrameSizes.h"
#include "ScratchFolder.h"

namespace {

// Smooth sky-to-ground shading, a few flat shapes and mild sensor noise.
TFrameBitmap NaturalTiffFrame(int width, int height) {
    TFrameBitmap frame(width, height, 24);
    // A fixed seed makes every run produce the same frame, noise included.
    uint32_t seed = 2024;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = frame.Row(y);
        for (int x = 0; x < width; ++x) {
            // Blue falls from 200 to about 80 down the frame, green rises from 90 to about 170,
            // and red rises from 60 to about 160 across it.
            int b = 200 - 120 * y / height, g = 90 + 80 * y / height, r = 60 + 100 * x / width;
            // A filled disc of radius 30, since 900 is 30 squared, centred at (250, 80).
            if ((x - 250) * (x - 250) + (y - 80) * (y - 80) < 900) b = 40, g = 200, r = 240;
            // Stripes 20 pixels wide every 64 pixels across the bottom third.
            if (y > 2 * height / 3 && x % 64 < 20) b = 30, g = 60, r = 90;
            seed = seed * 1664525u + 1013904223u;
            // The top four bits give 0 to 15, so the noise runs from -8 to 7.
            const int noise = static_cast<int>(seed >> 28) - 8;
            // Clamping keeps each shifted value within a byte; channels are stored B, G, R.
            row[x * 3] = static_cast<uint8_t>(std::clamp(b + noise, 0, 255));
            row[x * 3 + 1] = static_cast<uint8_t>(std::clamp(g + noise, 0, 255));
            row[x * 3 + 2] = static_cast<uint8_t>(std::clamp(r + noise, 0, 255));
        }
    }
    return frame;
}

TFramesBySize TiffFrames(NaturalTiffFrame);

void BM_WriteTiff24(benchmark::State& state) {
    const TFrameBitmap& frame = TiffFrames.Of(state);
    // Each write replaces the same file, which is removed once timing ends.
    const std::string path = ScratchFolder() + "/archive.tif";
    for (auto _ : state) BitmapToTiffFile(path, frame);
    std::filesystem::remove(path);
    // Throughput counts the frame's pixel bytes, not the size of the TIFF.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frame.ByteCount()));
}
BENCHMARK(BM_WriteTiff24)->Apply(FrameSizes)->Unit(benchmark::kMicrosecond);

void BM_WriteTiff24Stream(benchmark::State& state) {
    const TFrameBitmap& frame = TiffFrames.Of(state);
    // Builds the file image in memory only, with no file or rename, for comparison with
    // BM_WriteTiff24.
    for (auto _ : state) benchmark::DoNotOptimize(BitmapToTiffStream(frame));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frame.ByteCount()));
}
BENCHMARK(BM_WriteTiff24Stream)->Apply(FrameSizes)->Unit(benchmark::kMicrosecond);

}  // namespace
