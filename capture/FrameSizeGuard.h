#pragma once

#include <gst/gst.h>

#include <atomic>
#include <functional>
#include <string>

// Keeps frames beyond the picture readers' pixel budget away from the
// decoders and the converter: a frame's size is checked on the caps that
// announce it and, for JPEG, on the frame header itself, before anything is
// decoded or allocated for it. Past the first refusal, frames are dropped.
class TFrameSizeGuard {
  public:
    // `refused` runs once, on a streaming thread, with the size ("W x H").
    explicit TFrameSizeGuard(std::function<void(const std::string& size)> refused);
    TFrameSizeGuard(const TFrameSizeGuard&) = delete;
    TFrameSizeGuard& operator=(const TFrameSizeGuard&) = delete;

    // Watches the sink pad of every decoder that `pipeline` will hold. The
    // guard must outlive the pipeline.
    void WatchDecoders(GstElement* pipeline);
    // Watches one pad (the converter's input).
    void WatchPad(GstPad* pad);

    bool Refused() const { return Refused_; }

  private:
    struct TPadWatch;
    static GstPadProbeReturn OnPadData(GstPad* pad, GstPadProbeInfo* info, gpointer watch);
    static void OnElementAdded(GstBin*, GstBin*, GstElement* element, gpointer self);
    // True when the frame may pass; refuses it otherwise.
    bool Admit(int width, int height);

    std::function<void(const std::string&)> RefusedCallback_;
    std::atomic<bool> Refused_{false};
};
