/*
 * Holds the newest GstSample a capture pipeline delivered, guarded by one mutex, and hands it out
 * as referenced views or as copies into TFrameBitmap. Store replaces the sample; readers take
 * their own reference, so a frame they hold stays valid after a newer one arrives. Store sets
 * Live_, while MarkLost and Reset clear it; NewestLive then refuses the frame, but TakenNewest
 * still returns the last one. TakenNewest also records why an oversized frame was refused.
 */
#include "FrameGrabber.h"

#include <cstring>
#include <utility>

#include "FrameGeometry.h"
#include "PictureLimits.h"

std::string DeviceFrameSizeProblem(int64_t width, int64_t height) {
    // Sides are checked first, then the product in unsigned 64-bit so it cannot overflow.
    if (width <= kMaxPictureSide && height <= kMaxPictureSide &&
        static_cast<uint64_t>(width) * static_cast<uint64_t>(height) <= kMaxPicturePixels)
        return {};
    return "The video source delivers frames of " + std::to_string(width) + " x " +
           std::to_string(height) + " pixels; the largest taken is " +
           std::to_string(kMaxPictureSide) + " pixels a side and " +
           std::to_string(kMaxPicturePixels / 1'000'000) + " million pixels.";
}

TFrameGrabber::~TFrameGrabber() {
    Reset();
}

void TFrameGrabber::Store(GstSample* sample) {
    GstSample* previous;
    {
        std::lock_guard lock(Mutex_);
        // The caller's reference is kept as is, so Store takes over the caller's reference to the
        // sample.
        previous = std::exchange(Newest_, sample);
        Live_ = true;
        // Counts every stored sample; Reset does not clear it.
        ++Count_;
    }
    // Dropping the old frame may free its buffer; keep that outside the lock.
    if (previous) gst_sample_unref(previous);
}

GstSample* TFrameGrabber::NewestRef(bool liveOnly) const {
    std::lock_guard lock(Mutex_);
    if (!Newest_ || (liveOnly && !Live_)) return nullptr;
    // An added reference for the caller; the stored one stays.
    return gst_sample_ref(Newest_);
}

TFrameView TFrameGrabber::TakenNewest() const {
    // Not live-only, so the last frame still comes after the camera was marked lost.
    TFrameView view(NewestRef(false));
    if (view.IsEmpty()) return view;
    std::string problem = DeviceFrameSizeProblem(view.Width(), view.Height());
    const bool refused = !problem.empty();
    {
        std::lock_guard lock(Mutex_);
        // Rewritten on every frame taken, so an acceptable frame clears an earlier reason.
        Refused_ = std::move(problem);
    }
    // A refused frame gives an empty view; the reference goes with the discarded view.
    return refused ? TFrameView() : std::move(view);
}

bool TFrameGrabber::CopyNewest(TFrameBitmap& frame) const {
    const TFrameView view = TakenNewest();
    if (view.IsEmpty()) return false;
    const int width = view.Width();
    const int height = view.Height();
    // Reallocated only when size or format differ, so repeated copies reuse the buffer.
    if (frame.Width() != width || frame.Height() != height || frame.PixelFormat() != 24)
        frame.SetSize(width, height, 24);
    frame.Palette().clear();
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    // Copies width × 3 bytes a row, leaving out any row padding of the source.
    for (int y = 0; y < height; ++y) std::memcpy(frame.Row(y), view.Row(y), rowBytes);
    return true;
}

bool TFrameGrabber::ReduceNewest(TFrameBitmap& frame, int width, int height) const {
    const TFrameView view = TakenNewest();
    if (view.IsEmpty()) return false;
    // ImgResize leaves frames under 10 pixels a side as they are.
    if (view.Width() < 10 || view.Height() < 10 || width <= 0 || height <= 0) {
        if (!CopyNewest(frame)) return false;
        ImgResize(frame, width, height);
        return true;
    }
    // Otherwise resized straight from the sample's rows and stride, with no full-size copy.
    ResizeInto({view.Row(0), static_cast<size_t>(view.Stride()), view.Width(), view.Height()},
               frame, width, height);
    return true;
}

std::string TFrameGrabber::RefusedFrame() const {
    std::lock_guard lock(Mutex_);
    return Refused_;
}

TFrameView TFrameGrabber::NewestLive() const {
    return TFrameView(NewestRef(true));
}

void TFrameGrabber::MarkLost() {
    std::lock_guard lock(Mutex_);
    // The sample is kept; only NewestLive stops returning it.
    Live_ = false;
}

void TFrameGrabber::Reset() {
    GstSample* previous;
    {
        std::lock_guard lock(Mutex_);
        // Drops the sample; Refused_ and Count_ are kept.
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
