#pragma once

#include <gst/video/video.h>

#include <cstdint>

// Read access to one BGR frame held by GStreamer, without copying it. The
// view keeps the frame alive and mapped until it is destroyed. Rows may be
// padded: use Stride(), never Width() * 3, to step from row to row.
class TFrameView {
  public:
    TFrameView() = default;
    // Takes over one reference to `sample`; an empty view when the sample is
    // null or not a BGR frame.
    explicit TFrameView(GstSample* sample);
    ~TFrameView();
    TFrameView(TFrameView&& other) noexcept;
    TFrameView& operator=(TFrameView&& other) noexcept;
    TFrameView(const TFrameView&) = delete;
    TFrameView& operator=(const TFrameView&) = delete;

    bool IsEmpty() const { return !Mapped_; }
    int Width() const;
    int Height() const;
    int Stride() const;
    const uint8_t* Row(int y) const;

  private:
    void Release();

    GstSample* Sample_ = nullptr;
    GstVideoFrame Frame_{};
    bool Mapped_ = false;
};
