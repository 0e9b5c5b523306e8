// Speed of the snapshot chain: each step on its own, the whole chain, and the
// same chain written with OpenCV for comparison. Figures are per frame, at
// each frame size: the steps work on a frame of that size, the chains and
// the resize start from a grabbed frame of that size.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "Avx2Support.h"
#include "CameraChannel.h"
#include "FrameGeometry.h"
#include "FrameSizes.h"
#include "OverlayStamp.h"
#include "PixelAdjust.h"

#ifdef FOTELLO_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr int kCaptureWidth = 352;
constexpr int kCaptureHeight = 288;

// The settings the chain runs with: every step does real work.
constexpr int kBrightness = 24;
constexpr int kContrast = -50;
constexpr int kRed = 12, kGreen = -7, kBlue = 18;
constexpr int kZoom = 20;
constexpr float kSharpness = 4.0f;
constexpr int kDarkLineY = 120;
const TLocalTime kStampTime{2026, 3, 14, 15, 9, 26, 0, 6};

// A camera-like picture: smooth gradients in each channel plus pixel noise, so
// no step meets flat or saturated data.
TFrameBitmap NaturalFrame(int width, int height) {
    TFrameBitmap frame(width, height, 24);
    uint32_t seed = 12345;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = frame.Row(y);
        for (int x = 0; x < width; ++x) {
            const int base[3] = {30 + 190 * x / width, 20 + 200 * y / height,
                                 40 + 170 * (x + y) / (width + height)};
            for (int ch = 0; ch < 3; ++ch) {
                seed = seed * 1664525u + 1013904223u;
                const int noise = static_cast<int>(seed >> 27) - 16;  // -16..15
                const int v = base[ch] + noise;
                row[x * 3 + ch] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
            }
        }
    }
    return frame;
}

TFramesBySize NaturalFrames(NaturalFrame);

// The frame of the benchmark's size.
const TFrameBitmap& SizedFrame(const benchmark::State& state) {
    return NaturalFrames.Of(state);
}

void SetFrameCounters(benchmark::State& state, const TFrameBitmap& frame) {
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frame.ByteCount()));
}

// Runs an in-place step on a frame of the benchmark's size. The step changes its own
// input, so the frame is put back to the natural picture every few rounds
// (outside the timing) before repeated passes wear it flat or saturated.
template <typename Step>
void RunInPlace(benchmark::State& state, Step step) {
    constexpr int64_t kRoundsPerRefresh = 8;
    const TFrameBitmap& pristine = SizedFrame(state);
    TFrameBitmap frame = pristine;
    int64_t round = 0;
    for (auto _ : state) {
        if (++round % kRoundsPerRefresh == 0) {
            state.PauseTiming();
            frame = pristine;
            state.ResumeTiming();
        }
        step(frame, round);
        benchmark::DoNotOptimize(frame.Bits());
        benchmark::ClobberMemory();
    }
    SetFrameCounters(state, pristine);
}

void BM_FrameCopy(benchmark::State& state) {
    const TFrameBitmap& source = SizedFrame(state);
    std::vector<uint8_t> target(source.ByteCount());
    for (auto _ : state) {
        std::memcpy(target.data(), source.Bits(), source.ByteCount());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    SetFrameCounters(state, source);
}
BENCHMARK(BM_FrameCopy)->Apply(FrameSizes);

// The rows of a frame as the grabber holds them.
TPixelRows RowsOf(const TFrameBitmap& frame) {
    return {frame.Bits(), static_cast<size_t>(frame.Stride()), frame.Width(), frame.Height()};
}

// The grabbed frame brought to the capture size where it lies, as every
// snapshot does it.
void BM_ImgResize(benchmark::State& state) {
    const TFrameBitmap& grabbed = SizedFrame(state);
    TFrameBitmap frame;
    for (auto _ : state) {
        ResizeInto(RowsOf(grabbed), frame, kCaptureWidth, kCaptureHeight);
        benchmark::DoNotOptimize(frame.Bits());
        benchmark::ClobberMemory();
    }
    SetFrameCounters(state, grabbed);
}
BENCHMARK(BM_ImgResize)->Apply(FrameSizes);

// The same with the plain loops, which processors without AVX2 run.
void BM_ImgResizePlain(benchmark::State& state) {
    Avx2KernelsAllowed() = false;
    BM_ImgResize(state);
    Avx2KernelsAllowed() = true;
}
BENCHMARK(BM_ImgResizePlain)->Apply(FrameSizes);

void BM_Grayscale(benchmark::State& state) {
    RunInPlace(state, [](TFrameBitmap& frame, int64_t) { ConvertBitmapToGrayscale2(frame); });
}
BENCHMARK(BM_Grayscale)->Apply(FrameSizes);

// Alternating signs keep the picture natural between refreshes.
void BM_BrightChange(benchmark::State& state) {
    RunInPlace(state, [](TFrameBitmap& frame, int64_t round) {
        const int offset = round % 2 ? kBrightness : -kBrightness;
        benchmark::DoNotOptimize(BrightChange(frame, offset, kDarkLineY));
    });
}
BENCHMARK(BM_BrightChange)->Apply(FrameSizes);

void BM_Contrast(benchmark::State& state) {
    RunInPlace(state, [](TFrameBitmap& frame, int64_t) { Contrast(frame, kContrast); });
}
BENCHMARK(BM_Contrast)->Apply(FrameSizes);

void BM_ColourChange(benchmark::State& state) {
    RunInPlace(state, [](TFrameBitmap& frame, int64_t round) {
        const int sign = round % 2 ? 1 : -1;
        ColourChange(frame, sign * kRed, sign * kGreen, sign * kBlue);
    });
}
BENCHMARK(BM_ColourChange)->Apply(FrameSizes);

void BM_Crop(benchmark::State& state) {
    RunInPlace(state, [](TFrameBitmap& frame, int64_t) { Crop(frame, kZoom); });
}
BENCHMARK(BM_Crop)->Apply(FrameSizes);

void BM_Sharpen(benchmark::State& state) {
    RunInPlace(state, [](TFrameBitmap& frame, int64_t) { Sharpen(frame, kSharpness); });
}
BENCHMARK(BM_Sharpen)->Apply(FrameSizes);

// A channel as it starts: the default stamp is the date and time in the
// default format at the default place.
TCameraChannel StampingChannel() {
    return TCameraChannel();
}

void BM_Stamp(benchmark::State& state) {
    const TCameraChannel channel = StampingChannel();
    RunInPlace(state, [&](TFrameBitmap& frame, int64_t) {
        const std::string text = ComposeStamp(channel, kStampTime, EnglishDateTimeLocale());
        DrawStamp(frame, text, channel.OverlayX, channel.OverlayY);
    });
}
BENCHMARK(BM_Stamp)->Apply(FrameSizes);

// One snapshot cycle's processing of a grabbed frame, in cycle order: like
// the OpenCV chain below, it reads the grabbed frame where it lies and
// writes the capture-sized frame in its first step.
void BM_SnapshotChain(benchmark::State& state) {
    const TFrameBitmap& grabbed = SizedFrame(state);
    const TCameraChannel channel = StampingChannel();
    TFrameBitmap frame;
    for (auto _ : state) {
        ResizeInto(RowsOf(grabbed), frame, kCaptureWidth, kCaptureHeight);
        ConvertBitmapToGrayscale2(frame);
        benchmark::DoNotOptimize(BrightChange(frame, kBrightness, kDarkLineY));
        Contrast(frame, kContrast);
        ColourChange(frame, kRed, kGreen, kBlue);
        Crop(frame, kZoom);
        Sharpen(frame, kSharpness);
        DrawStamp(frame, ComposeStamp(channel, kStampTime, EnglishDateTimeLocale()),
                  channel.OverlayX, channel.OverlayY);
        benchmark::DoNotOptimize(frame.Bits());
        benchmark::ClobberMemory();
    }
    SetFrameCounters(state, grabbed);
}
BENCHMARK(BM_SnapshotChain)->Apply(FrameSizes);

#ifdef FOTELLO_HAVE_OPENCV
// The same chain with OpenCV's own calls. OpenCV runs single-threaded
// (setNumThreads(0) turns its thread pool off) so that it is compared on one
// core, like the chain above; it keeps its run-time SIMD dispatch.
void BM_OpenCvChain(benchmark::State& state) {
    cv::setNumThreads(0);
    const TFrameBitmap& grabbedFrame = SizedFrame(state);
    const cv::Mat grabbed(grabbedFrame.Height(), grabbedFrame.Width(), CV_8UC3,
                          const_cast<uint8_t*>(grabbedFrame.Bits()), grabbedFrame.Stride());
    const TCameraChannel channel = StampingChannel();
    const float neighbour = -(kSharpness - 1.0f) / 5.0f;
    const cv::Matx33f sharpenKernel(0, neighbour, 0,                               //
                                    neighbour, kSharpness + neighbour, neighbour,  //
                                    0, neighbour, 0);
    const float third = 1.0f / 3.0f;
    const cv::Matx33f meanOfChannels(third, third, third, third, third, third, third, third, third);
    const double contrastScale = 1.0 + kContrast / 255.0;
    const TCropRect crop = CropRectangle(kCaptureWidth, kCaptureHeight, kZoom);
    cv::Mat frame, zoomed, sharpened;
    for (auto _ : state) {
        cv::resize(grabbed, frame, cv::Size(kCaptureWidth, kCaptureHeight), 0, 0, cv::INTER_LINEAR);
        cv::transform(frame, frame, meanOfChannels);
        benchmark::DoNotOptimize(cv::sum(frame.row(kDarkLineY))[2]);
        cv::add(frame, cv::Scalar::all(kBrightness), frame);
        frame.convertTo(frame, -1, contrastScale, 127.0 * (1.0 - contrastScale));
        cv::add(frame, cv::Scalar(kBlue, kGreen, kRed), frame);
        cv::resize(frame(cv::Rect(crop.Left, crop.Top, crop.Width, crop.Height)), zoomed,
                   frame.size(), 0, 0, cv::INTER_NEAREST);
        cv::filter2D(zoomed, sharpened, -1, sharpenKernel, cv::Point(-1, -1), 0,
                     cv::BORDER_REPLICATE);
        // OpenCV draws text only in its own line font, which stands in for the stamp's.
        const std::string text = ComposeStamp(channel, kStampTime, EnglishDateTimeLocale());
        const cv::Size textSize = cv::getTextSize(text, cv::FONT_HERSHEY_PLAIN, 0.8, 1, nullptr);
        cv::rectangle(sharpened, cv::Rect(channel.OverlayX, channel.OverlayY, textSize.width, 16),
                      cv::Scalar::all(255), cv::FILLED);
        cv::putText(sharpened, text, cv::Point(channel.OverlayX, channel.OverlayY + 12),
                    cv::FONT_HERSHEY_PLAIN, 0.8, cv::Scalar::all(0), 1, cv::LINE_AA);
        benchmark::DoNotOptimize(sharpened.data);
        benchmark::ClobberMemory();
    }
    SetFrameCounters(state, grabbedFrame);
}
BENCHMARK(BM_OpenCvChain)->Apply(FrameSizes);
#endif

}  // namespace
