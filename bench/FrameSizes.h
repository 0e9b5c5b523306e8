#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <utility>

#include "FrameBitmap.h"

// Every per-frame benchmark runs at the capture size, 720p and 1080p, taken
// from the benchmark's two arguments (width, height).
inline void FrameSizes(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgNames({"w", "h"})->Args({352, 288})->Args({1280, 720})->Args({1920, 1080});
}

// The frames of one picture maker, one per size, made on first use and
// kept for the whole run.
class TFramesBySize {
  public:
    using TMaker = TFrameBitmap (*)(int width, int height);
    explicit TFramesBySize(TMaker make) : Make_(make) {}

    const TFrameBitmap& Of(int width, int height) {
        auto found = Frames_.find({width, height});
        if (found == Frames_.end())
            found = Frames_.emplace(std::make_pair(width, height), Make_(width, height)).first;
        return found->second;
    }
    // The size the benchmark runs at.
    const TFrameBitmap& Of(const benchmark::State& state) {
        return Of(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    }

  private:
    TMaker Make_;
    std::map<std::pair<int, int>, TFrameBitmap> Frames_;
};
