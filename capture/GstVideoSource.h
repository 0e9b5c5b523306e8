#pragma once

#include <QObject>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <vector>

#include "DeviceList.h"
#include "FrameGrabber.h"
#include "FrameView.h"
#include "SourceFile.h"
#include "SourceProblem.h"
#include "SourceUri.h"
#include "VideoSource.h"

class TStreamPipeline;
enum class TStreamEnd;

// A channel's video source over GStreamer. Lives on the user-interface
// thread; frames arrive on GStreamer's threads into the grabber. A stream
// that breaks (camera unplugged, network camera gone, file undecodable) is
// reopened every few seconds until it is back or Close is called; the reason
// it broke is kept for the user until frames come again.
class TGstVideoSource : public QObject, public IVideoSource {
    Q_OBJECT
  public:
    // `sources` are the settings file's sources, listed after the devices.
    explicit TGstVideoSource(std::vector<TSourceDefinition> sources = {},
                             QObject* parent = nullptr);
    ~TGstVideoSource() override;

    bool Open(int position) override;
    // Opens a source of the settings file (or a URI) by itself: the system's
    // devices are not looked for.
    void OpenSource(const TSourceDefinition& source);
    void Close() override;
    bool IsActive() const override { return Active_; }
    bool GrabFrame(TFrameBitmap& frame) override;
    bool GrabFrameAtSize(TFrameBitmap& frame, int width, int height) override;
    bool IsLost() const override;
    // Why the newest frame was not taken (too large); empty when it was.
    std::string RefusedFrame() const { return Grabber_.RefusedFrame(); }
    std::string ProblemText() const override;
    void SetProblemListener(std::function<void()> changed) override {
        ProblemListener_ = std::move(changed);
    }
    void SetSources(std::vector<TSourceDefinition> sources) override {
        Sources_ = std::move(sources);
    }

    // Why the bound source delivers nothing; none while frames come.
    const TSourceProblem& Problem() const { return Problem_; }
    // The bound source's name as the menus show it.
    std::string SourceName() const;

    // True while frames come in: from the first frame of a (re)opened stream
    // until it breaks or is closed.
    bool IsStreaming() const { return Grabber_.IsLive(); }
    // Frames delivered since the source was made.
    uint64_t FrameCount() const { return Grabber_.FrameCount(); }
    // The newest frame while streaming, else an empty view (the preview is
    // black then).
    TFrameView PreviewFrame() const { return Grabber_.NewestLive(); }

    // Why the last attempt to open the stream failed, when the program itself
    // refused it (a file source that is no regular file); else empty.
    std::string Failure() const {
        return Problem_.Kind == TSourceProblemKind::Unreadable ? Problem_.Detail : std::string();
    }

    // How long a broken stream waits before it is opened again.
    void SetRetryInterval(std::chrono::milliseconds interval);
    // A stream that delivers nothing for this long counts as broken.
    void SetStallTimeout(std::chrono::milliseconds timeout);
    // A source whose newest frame is this old counts as lost: GrabFrame
    // hands out nothing until a new frame comes. A stream that reports a
    // failure hands out nothing at once.
    void SetLostAfter(std::chrono::milliseconds age) { LostAfter_ = age; }

    static constexpr std::chrono::milliseconds kDefaultRetryInterval{3000};
    static constexpr std::chrono::milliseconds kDefaultStallTimeout{10000};
    static constexpr std::chrono::milliseconds kDefaultLostAfter{10000};

  signals:
    // A new frame is there. Several frames arriving before the receiver
    // runs give one signal.
    void FrameArrived();
    // The stream broke or was closed; the preview goes black.
    void StreamStopped();
    // Problem() changed.
    void ProblemChanged();

  private:
    // Runs `listed` as the bound source.
    void Bind(TListedSource listed);
    // Whether the newest frame is one to hand out.
    bool HasNewFrame() const;
    void StartStream();
    // The element of the bound source; null with the reason in `refused`
    // when the program refuses it (a file source that is no regular file).
    GstElement* MakeBoundSourceElement(TSourceProblem& refused);
    // A file source follows its file; true when it restarted or broke the stream.
    bool FollowFile();
    void OnStreamEnded(uint64_t generation, TStreamEnd end, TSourceProblem problem);
    void OnWatchdog();
    void StopStream();
    void HandleBrokenStream(TSourceProblem problem);
    void SetProblem(TSourceProblem problem);
    // Looks off the user-interface thread why a network source cannot
    // connect; the answer replaces `coarse` when it comes.
    void ProbeConnection(TSourceProblem coarse);
    void OnProbeCheck();
    void OnFrameArrived();

    std::vector<TSourceDefinition> Sources_;
    std::optional<TListedSource> Bound_;
    std::optional<TSourceUri> BoundUri_;
    bool BoundDeviceFresh_ = false;  // the bound device comes from this Open's listing
    bool Active_ = false;
    TSourceFile File_;  // a file source's file, open while its pipeline runs
    bool FileSeen_ = false;  // the bound file source was read since Open
    // How the file looked at the watchdog's last look, when that differed
    // from the file being read.
    std::optional<TFileLook> ChangedLook_;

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

    TSourceProblem Problem_;
    std::function<void()> ProblemListener_;
    std::future<TSourceProblem> Probe_;
    TSourceProblem ProbeCoarse_;
    QTimer ProbeCheck_;
    std::chrono::milliseconds LostAfter_ = kDefaultLostAfter;
    // When the newest frame came (steady clock, nanoseconds); written on
    // GStreamer's threads.
    std::atomic<int64_t> LastFrameAt_{0};
    int64_t OpenedAt_ = 0;  // when Open bound the source (steady clock, nanoseconds)
};
