#pragma once

#include <gst/gst.h>

#include <functional>
#include <memory>

#include "FrameGrabber.h"
#include "FrameSizeGuard.h"
#include "SourceProblem.h"

// Why a stream stopped delivering.
enum class TStreamEnd { Error, EndOfStream };

// One running capture pipeline:
//   <source> ! videoconvert ! video/x-raw,format=BGR ! appsink
// The sink keeps only the newest frame and hands it to the grabber. Frames
// beyond the pixel budget are refused before they are decoded or converted.
// Callbacks run on GStreamer's threads; they must only hand work over.
class TStreamPipeline {
  public:
    struct TCallbacks {
        std::function<void()> FrameStored;
        // Runs for every end; the first one's reason is the one that counts.
        std::function<void(TStreamEnd, const TSourceProblem&)> Ended;
    };

    // Takes over `source` (a floating reference). The grabber and the
    // callbacks must outlive the pipeline.
    TStreamPipeline(GstElement* source, TFrameGrabber& grabber, TCallbacks callbacks);
    // Stops the pipeline; no callback runs once this returns.
    ~TStreamPipeline();
    TStreamPipeline(const TStreamPipeline&) = delete;
    TStreamPipeline& operator=(const TStreamPipeline&) = delete;

    // Starts the stream; false when it could not even start.
    bool Start();
    // Plays the stream again from its start (a video file that ended).
    bool Rewind();

  private:
    static GstFlowReturn OnNewSample(GstElement* sink, gpointer self);
    static GstBusSyncReply OnBusMessage(GstBus* bus, GstMessage* message, gpointer self);
    static void HandleBusMessage(const TCallbacks& callbacks, GstMessage* message);

    GstElement* Pipeline_ = nullptr;
    bool Built_ = false;
    TFrameGrabber& Grabber_;
    TCallbacks Callbacks_;
    std::unique_ptr<TFrameSizeGuard> SizeGuard_;
};
