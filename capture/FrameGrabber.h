#pragma once

#include <gst/gst.h>

#include <cstdint>
#include <mutex>

#include "FrameBitmap.h"
#include "FrameView.h"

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
    // size; false, with `frame` untouched, when there is none.
    bool CopyNewest(TFrameBitmap& frame) const;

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

    mutable std::mutex Mutex_;
    GstSample* Newest_ = nullptr;
    bool Live_ = false;
    uint64_t Count_ = 0;
};
