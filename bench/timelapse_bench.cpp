// Time-lapse encoding: 1,000 archive pictures of 352 x 288 into H.264 in
// MP4, the way the viewer and `fotello-snap timelapse` make it. The same
// pictures are what the side-by-side figure against ffmpeg uses.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ImageFiles.h"
#include "ScratchFolder.h"
#include "TimeLapseEncoder.h"

namespace fs = std::filesystem;

namespace {

// A scene with a slowly moving light and mild sensor noise: what a webcam
// archive looks like from one picture to the next.
TFrameBitmap ScenePicture(int index) {
    TFrameBitmap frame(352, 288, 24);
    uint32_t seed = 77u + static_cast<uint32_t>(index);
    const int sunX = 40 + index % 280;
    for (int y = 0; y < 288; ++y) {
        uint8_t* row = frame.Row(y);
        for (int x = 0; x < 352; ++x) {
            int b = 200 - 120 * y / 288, g = 90 + 80 * y / 288, r = 60 + 100 * x / 352;
            if ((x - sunX) * (x - sunX) + (y - 60) * (y - 60) < 400) b = 40, g = 220, r = 250;
            if (y > 190 && x % 64 < 20) b = 30, g = 60, r = 90;
            seed = seed * 1664525u + 1013904223u;
            const int noise = static_cast<int>(seed >> 29) - 4;
            row[x * 3] = static_cast<uint8_t>(std::clamp(b + noise, 0, 255));
            row[x * 3 + 1] = static_cast<uint8_t>(std::clamp(g + noise, 0, 255));
            row[x * 3 + 2] = static_cast<uint8_t>(std::clamp(r + noise, 0, 255));
        }
    }
    return frame;
}

// 1,000 JPEG pictures at quality 60 under archive names, made once.
const std::vector<std::string>& ArchivePictures() {
    static const std::vector<std::string> paths = [] {
        const fs::path folder = fs::path(ScratchFolder()) / "timelapse";
        fs::create_directory(folder);
        std::vector<std::string> made;
        TImageWriteSettings settings;
        settings.Quality = 60;
        for (int i = 0; i < 1000; ++i) {
            char name[40];
            std::snprintf(name, sizeof name, "26-12-%02d_%02d%02d00.jpg", 1 + i / 144,
                          i % 144 / 6, i % 6 * 10);
            made.push_back((folder / name).string());
            WriteImageFile(made.back(), ScenePicture(i), TImageFormat::Jpeg, settings);
        }
        return made;
    }();
    return paths;
}

void BM_TimeLapseH264_1000Pictures352x288(benchmark::State& state) {
    const std::vector<std::string>& pictures = ArchivePictures();
    const std::string output = fs::path(pictures.front()).parent_path() / "bench.mp4";
    std::atomic<bool> cancel{false};
    for (auto _ : state) {
        const TTimeLapseResult result = MakeTimeLapse(
            {pictures, 25, TVideoSize::AsCaptured, TVideoFormat::Mp4H264, output}, {}, cancel);
        if (!result.Ok) state.SkipWithError(result.Error.c_str());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pictures.size()));
}
BENCHMARK(BM_TimeLapseH264_1000Pictures352x288)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(3);

}  // namespace
