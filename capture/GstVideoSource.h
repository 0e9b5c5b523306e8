#pragma once

#include <QObject>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "DeviceList.h"
#include "FrameGrabber.h"
#include "FrameView.h"
#include "SourceFile.h"
#include "SourceUri.h"
#include "VideoSource.h"

class TStreamPipeline;
enum class TStreamEnd;

// A channel's video source over GStreamer. Lives on the user-interface
// thread; frames arrive on GStreamer's threads into the grabber. A stream
// that breaks (camera unplugged, network camera gone, file undecodable) is
// reopened every few seconds, silently, until it is back or Close is called.
class TGstVideoSource : public QObject, public IVideoSource {
    Q_OBJECT
  public:
    // `sources` are the settings file's sources, listed after the devices.
    explicit TGstVideoSource(std::vector<TSourceDefinition> sources = {},
                             QObject* parent = nullptr);
    ~TGstVideoSource() override;

    bool Open(int position) override;
    void Close() override;
    bool IsActive() const override { return Active_; }
    bool GrabFrame(TFrameBitmap& frame) override;
    // Why the newest frame was not taken (too large); empty when it was.
    std::string RefusedFrame() const { return Grabber_.RefusedFrame(); }

    // True while frames come in: from the first frame of a (re)opened stream
    // until it breaks or is closed.
    bool IsStreaming() const { return Grabber_.IsLive(); }
    // The newest frame while streaming, else an empty view (the preview is
    // black then).
    TFrameView PreviewFrame() const { return Grabber_.NewestLive(); }

    // Why the last attempt to open the stream failed, when the program itself
    // refused it (a file source that is no regular file); else empty.
    const std::string& Failure() const { return Failure_; }

    // How long a broken stream waits before it is opened again.
    void SetRetryInterval(std::chrono::milliseconds interval);
    // A stream that delivers nothing for this long counts as broken.
    void SetStallTimeout(std::chrono::milliseconds timeout);

    static constexpr std::chrono::milliseconds kDefaultRetryInterval{3000};
    static constexpr std::chrono::milliseconds kDefaultStallTimeout{10000};

  signals:
    // A new frame is there. Several frames arriving before the receiver
    // runs give one signal.
    void FrameArrived();
    // The stream broke or was closed; the preview goes black.
    void StreamStopped();

  private:
    void StartStream();
    GstElement* MakeBoundSourceElement();
    void OnStreamEnded(uint64_t generation, TStreamEnd end);
    void OnWatchdog();
    void StopStream();
    void HandleBrokenStream();

    std::vector<TSourceDefinition> Sources_;
    std::optional<TListedSource> Bound_;
    std::optional<TSourceUri> BoundUri_;
    bool BoundDeviceFresh_ = false;  // the bound device comes from this Open's listing
    bool Active_ = false;
    TSourceFile File_;  // a file source's file, open while its pipeline runs
    std::string Failure_;

    TFrameGrabber Grabber_;
    std::unique_ptr<TStreamPipeline> Pipeline_;
    // Tells events of the current pipeline from late ones of an earlier one.
    uint64_t Generation_ = 0;
    std::atomic<bool> FrameSignalPending_{false};

    QTimer RetryTimer_;
    QTimer Watchdog_;
    std::chrono::milliseconds StallTimeout_ = kDefaultStallTimeout;
    uint64_t FramesAtLastCheck_ = 0;
    std::chrono::steady_clock::time_point LastProgress_;
    uint64_t FramesAtStreamStart_ = 0;
};
