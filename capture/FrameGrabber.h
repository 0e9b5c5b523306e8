#pragma once

#include <gst/gst.h>

#include <cstdint>
#include <mutex>
#include <string>

#include "FrameBitmap.h"
#include "FrameView.h"

// Why a device frame of width x height is not taken: wider or higher than
// 30000 pixels, or more pixels than a picture file may hold (the limits of
// the picture readers). Empty when it is taken.
std::string DeviceFrameSizeProblem(int64_t width, int64_t height);

// Holds the newest frame of a stream. GStreamer's streaming thread stores
// frames; the user-interface thread copies or views them. Only the newest
// frame is kept, and storing never copies pixels.
class TFrameGrabber {
  public:
    TFrameGrabber() = default;
    ~TFrameGrabber();
    TFrameGrabber(const TFrameGrabber&) = delete;
    TFrameGrabber& operator=(const TFrameGrabber&) = delete;

    // Takes over `sample` (a BGR frame) as the newest; the stream counts as live.
    void Store(GstSample* sample);

    // Copies the newest frame into `frame` as 24 bits at the frame's own
    // size; false, with `frame` untouched, when there is none or it is too
    // large (RefusedFrame then tells why).
    bool CopyNewest(TFrameBitmap& frame) const;

    // The newest frame brought to width x height in one step, as CopyNewest
    // followed by ImgResize gives it, but read where the stream put it:
    // a large frame is never copied whole.
    bool ReduceNewest(TFrameBitmap& frame, int width, int height) const;

    // Why the last frame offered to CopyNewest was refused; empty once one
    // is taken.
    std::string RefusedFrame() const;

    // The newest frame while the stream is live, else an empty view.
    TFrameView NewestLive() const;

    // The stream broke: the newest frame stays for CopyNewest but is no
    // longer live, until the next Store.
    void MarkLost();

    // Forgets the newest frame (another stream follows, or none).
    void Reset();

    bool IsLive() const;
    // Frames stored since construction; tells whether a stream still moves.
    uint64_t FrameCount() const;

  private:
    GstSample* NewestRef(bool liveOnly) const;
    // The newest frame, or an empty view when there is none or it is refused.
    TFrameView TakenNewest() const;

    mutable std::mutex Mutex_;
    GstSample* Newest_ = nullptr;
    bool Live_ = false;
    uint64_t Count_ = 0;
    mutable std::string Refused_;
};
