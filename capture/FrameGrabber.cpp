#include "FrameGrabber.h"

#include <cstring>
#include <utility>

TFrameGrabber::~TFrameGrabber() {
    Reset();
}

void TFrameGrabber::Store(GstSample* sample) {
    GstSample* previous;
    {
        std::lock_guard lock(Mutex_);
        previous = std::exchange(Newest_, sample);
        Live_ = true;
        ++Count_;
    }
    // Dropping the old frame may free its buffer; keep that outside the lock.
    if (previous) gst_sample_unref(previous);
}

GstSample* TFrameGrabber::NewestRef(bool liveOnly) const {
    std::lock_guard lock(Mutex_);
    if (!Newest_ || (liveOnly && !Live_)) return nullptr;
    return gst_sample_ref(Newest_);
}

bool TFrameGrabber::CopyNewest(TFrameBitmap& frame) const {
    const TFrameView view(NewestRef(false));
    if (view.IsEmpty()) return false;
    const int width = view.Width();
    const int height = view.Height();
    if (frame.Width() != width || frame.Height() != height || frame.PixelFormat() != 24)
        frame.SetSize(width, height, 24);
    frame.Palette().clear();
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    for (int y = 0; y < height; ++y) std::memcpy(frame.Row(y), view.Row(y), rowBytes);
    return true;
}

TFrameView TFrameGrabber::NewestLive() const {
    return TFrameView(NewestRef(true));
}

void TFrameGrabber::MarkLost() {
    std::lock_guard lock(Mutex_);
    Live_ = false;
}

void TFrameGrabber::Reset() {
    GstSample* previous;
    {
        std::lock_guard lock(Mutex_);
        previous = std::exchange(Newest_, nullptr);
        Live_ = false;
    }
    if (previous) gst_sample_unref(previous);
}

bool TFrameGrabber::IsLive() const {
    std::lock_guard lock(Mutex_);
    return Live_;
}

uint64_t TFrameGrabber::FrameCount() const {
    std::lock_guard lock(Mutex_);
    return Count_;
}
