// Taking the newest frame out of the grabber.
#include <benchmark/benchmark.h>
#include <gst/video/video.h>

#include "FrameGrabber.h"
#include "FrameSizes.h"
#include "GStreamerInit.h"

namespace {

// Builds a sample whose buffer holds one width x height BGR frame with every byte set to the same
// constant, and whose caps describe that layout. For 352 x 288 the row is 1056 bytes and the
// buffer 304128 bytes.
GstSample* MakeBgrSample(int width, int height) {
    EnsureGStreamer();
    GstVideoInfo info;
    gst_video_info_set_format(&info, GST_VIDEO_FORMAT_BGR, width, height);
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(&info), nullptr);
    gst_buffer_memset(buffer, 0, 0x5A, GST_VIDEO_INFO_SIZE(&info));
    GstCaps* caps = gst_video_info_to_caps(&info);
    GstSample* sample = gst_sample_new(buffer, caps, nullptr, nullptr);
    // The sample holds its own references to buffer and caps, so dropping these leaves the sample
    // as their only owner.
    gst_caps_unref(caps);
    gst_buffer_unref(buffer);
    return sample;
}

void BM_GrabFrame(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    TFrameGrabber grabber;
    // Stored once before timing, so each iteration measures only taking the frame out.
    grabber.Store(MakeBgrSample(width, height));
    TFrameBitmap frame;
    for (auto _ : state) {
        grabber.CopyNewest(frame);
        benchmark::DoNotOptimize(frame.Bits());
    }
    // Counts width x height x 3 bytes per iteration, e.g. 2764800 for 1280 x 720; the int64_t cast
    // keeps the product from overflowing int.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(width) * height * 3);
}
BENCHMARK(BM_GrabFrame)->Apply(FrameSizes);

// Taking the newest frame at the capture size, as the snapshot cycle does:
// the frame is read where the stream put it, never copied whole.
void BM_GrabFrameAtCaptureSize(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    TFrameGrabber grabber;
    grabber.Store(MakeBgrSample(width, height));
    TFrameBitmap frame;
    for (auto _ : state) {
        grabber.ReduceNewest(frame, 352, 288);
        benchmark::DoNotOptimize(frame.Bits());
    }
    // Throughput is counted on the source frame, not the reduced output, so the figure compares
    // directly with BM_GrabFrame.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(width) * height * 3);
}
BENCHMARK(BM_GrabFrameAtCaptureSize)->Apply(FrameSizes);

}  // namespace
