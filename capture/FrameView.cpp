/*
 * Maps a sample's buffer as a video frame so its rows are read where they lie. Only a BGR sample
 * with caps and a buffer gets mapped; otherwise Mapped_ stays false and the accessors return 0,
 * but the sample reference is still held and released. A move hands over both the sample and the
 * mapped state and leaves the source empty, so its Release does nothing.
 */
#include "FrameView.h"

#include <utility>

TFrameView::TFrameView(GstSample* sample) : Sample_(sample) {
    if (!Sample_) return;
    GstVideoInfo info;
    GstCaps* caps = gst_sample_get_caps(Sample_);
    GstBuffer* buffer = gst_sample_get_buffer(Sample_);
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps)) return;
    if (GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_BGR) return;
    // Maps through the buffer's video meta when there is one, so padded rows
    // from upstream are read with their real stride.
    Mapped_ = gst_video_frame_map(&Frame_, &info, buffer, GST_MAP_READ);
}

TFrameView::~TFrameView() {
    Release();
}

// Frame_ is copied field by field; only Mapped_ decides which object unmaps it.
TFrameView::TFrameView(TFrameView&& other) noexcept
    : Sample_(std::exchange(other.Sample_, nullptr)),
      Frame_(other.Frame_),
      Mapped_(std::exchange(other.Mapped_, false)) {}

TFrameView& TFrameView::operator=(TFrameView&& other) noexcept {
    if (this != &other) {
        Release();
        Sample_ = std::exchange(other.Sample_, nullptr);
        Frame_ = other.Frame_;
        Mapped_ = std::exchange(other.Mapped_, false);
    }
    return *this;
}

void TFrameView::Release() {
    if (Mapped_) gst_video_frame_unmap(&Frame_);
    Mapped_ = false;
    if (Sample_) gst_sample_unref(Sample_);
    Sample_ = nullptr;
}

int TFrameView::Width() const {
    return Mapped_ ? GST_VIDEO_FRAME_WIDTH(&Frame_) : 0;
}

int TFrameView::Height() const {
    return Mapped_ ? GST_VIDEO_FRAME_HEIGHT(&Frame_) : 0;
}

int TFrameView::Stride() const {
    return Mapped_ ? GST_VIDEO_FRAME_PLANE_STRIDE(&Frame_, 0) : 0;
}

// Use only on a non-empty view with y from 0 to Height()-1. For example, y = 2 with a stride of
// 1920 starts 3840 bytes into the plane.
const uint8_t* TFrameView::Row(int y) const {
    const auto* plane = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&Frame_, 0));
    return plane + static_cast<ptrdiff_t>(y) * Stride();
}
