#include "GstVideoSource.h"

#include <algorithm>

#include "GStreamerInit.h"
#include "NetworkReach.h"
#include "SourceElement.h"
#include "StreamPipeline.h"

namespace {
// How often the watchdog looks whether frames still come.
constexpr std::chrono::milliseconds kWatchdogPeriod{1000};
// How long the look for a network failure's cause may wait for an answer.
constexpr std::chrono::milliseconds kProbeTimeout{2000};
constexpr std::chrono::milliseconds kProbeCheckPeriod{50};

int64_t SteadyNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Causes that a network source reports without saying what happened.
bool NeedsProbe(const TSourceProblem& problem) {
    return problem.Kind == TSourceProblemKind::CannotConnect ||
           problem.Kind == TSourceProblemKind::Broken;
}
}  // namespace

TGstVideoSource::TGstVideoSource(std::vector<TSourceDefinition> sources, QObject* parent)
    : QObject(parent), Sources_(std::move(sources)) {
    EnsureGStreamer();
    RetryTimer_.setSingleShot(true);
    RetryTimer_.setInterval(kDefaultRetryInterval);
    connect(&RetryTimer_, &QTimer::timeout, this, &TGstVideoSource::StartStream);
    Watchdog_.setInterval(kWatchdogPeriod);
    connect(&Watchdog_, &QTimer::timeout, this, &TGstVideoSource::OnWatchdog);
    ProbeCheck_.setInterval(kProbeCheckPeriod);
    connect(&ProbeCheck_, &QTimer::timeout, this, &TGstVideoSource::OnProbeCheck);
}

TGstVideoSource::~TGstVideoSource() {
    Close();
}

void TGstVideoSource::SetRetryInterval(std::chrono::milliseconds interval) {
    RetryTimer_.setInterval(interval);
}

void TGstVideoSource::SetStallTimeout(std::chrono::milliseconds timeout) {
    StallTimeout_ = timeout;
    Watchdog_.setInterval(
        std::min(kWatchdogPeriod, std::max(timeout / 4, std::chrono::milliseconds(1))));
}

bool TGstVideoSource::Open(int position) {
    Close();
    std::vector<TListedSource> listed = ListSources(Sources_);
    if (position < 0 || position >= static_cast<int>(listed.size())) return false;
    Bind(std::move(listed[position]));
    return true;
}

void TGstVideoSource::OpenSource(const TSourceDefinition& source) {
    Close();
    TListedSource listed;
    listed.Entry.FriendlyName = source.Name;
    listed.Definition = source;
    Bind(std::move(listed));
}

void TGstVideoSource::Bind(TListedSource listed) {
    Bound_ = std::move(listed);
    BoundDeviceFresh_ = true;
    FileSeen_ = false;
    if (!Bound_->Device) {
        BoundUri_ = ParseSourceUri(Bound_->Definition.Uri);
        if (!BoundUri_) Problem_ = {TSourceProblemKind::NotASource, {}};
    }
    Active_ = true;
    OpenedAt_ = SteadyNow();
    StartStream();
}

void TGstVideoSource::Close() {
    const bool hadStream = Active_ || Pipeline_;
    Active_ = false;
    RetryTimer_.stop();
    ProbeCheck_.stop();
    StopStream();
    // The look-up is bounded by its own time-out.
    if (Probe_.valid()) Probe_.wait();
    Probe_ = {};
    Grabber_.Reset();
    LastFrameAt_ = 0;
    Bound_.reset();
    BoundUri_.reset();
    SetProblem({});
    if (hadStream) emit StreamStopped();
}

bool TGstVideoSource::HasNewFrame() const {
    // A stream that has failed (refused, ended, broken) has no new frame
    // from that moment; one that just goes quiet keeps its newest frame
    // until it is too old.
    if (!Grabber_.IsLive()) return false;
    const int64_t last = LastFrameAt_;
    return last != 0 && SteadyNow() - last < std::chrono::nanoseconds(LostAfter_).count();
}

bool TGstVideoSource::GrabFrame(TFrameBitmap& frame) {
    return HasNewFrame() && Grabber_.CopyNewest(frame);
}

bool TGstVideoSource::GrabFrameAtSize(TFrameBitmap& frame, int width, int height) {
    return HasNewFrame() && Grabber_.ReduceNewest(frame, width, height);
}

bool TGstVideoSource::IsLost() const {
    if (!Active_) return false;
    const int64_t since = std::max<int64_t>(LastFrameAt_, OpenedAt_);
    return SteadyNow() - since >= std::chrono::nanoseconds(LostAfter_).count();
}

std::string TGstVideoSource::SourceName() const {
    return Bound_ ? Bound_->Entry.FriendlyName : std::string();
}

std::string TGstVideoSource::ProblemText() const {
    return DescribeSourceProblem(SourceName(), Problem_, Active_);
}

void TGstVideoSource::SetProblem(TSourceProblem problem) {
    // GStreamer's wording may quote the address; its password stays hidden.
    const std::string password = BoundUri_ ? SplitUriCredentials(BoundUri_->Uri).Password : "";
    for (size_t at = password.empty() ? std::string::npos : problem.Detail.find(password);
         at != std::string::npos; at = problem.Detail.find(password, at + 4))
        problem.Detail.replace(at, password.size(), "****");
    if (problem == Problem_) return;
    Problem_ = std::move(problem);
    emit ProblemChanged();
    if (ProblemListener_) ProblemListener_();
}

GstElement* TGstVideoSource::MakeBoundSourceElement(TSourceProblem& refused) {
    if (Bound_->Device) {
        // A device that was unplugged and plugged in again is a new object:
        // look it up again on every retry. While it is missing, the old
        // object fails to open and the next retry follows.
        if (!BoundDeviceFresh_) {
            if (auto again = FindDevice(Bound_->DeviceKey)) Bound_->Device = std::move(again);
        }
        BoundDeviceFresh_ = false;
        return MakeDeviceSourceElement(Bound_->Device.get());
    }
    if (!BoundUri_) return nullptr;
    if (BoundUri_->Kind != TSourceKind::File) return MakeUriSourceElement(*BoundUri_);
    std::string error;
    if (!File_.Open(BoundUri_->Uri, error)) {
        // A file that was read and is gone now is a camera that went away:
        // it is waited for. One that never opened says why.
        refused = FileSeen_ && !File_.LookAtName()
                      ? TSourceProblem{TSourceProblemKind::FileGone, {}}
                      : TSourceProblem{TSourceProblemKind::Unreadable, error};
        return nullptr;
    }
    FileSeen_ = true;
    ChangedLook_.reset();
    TSourceUri opened = *BoundUri_;
    opened.Uri = File_.ReadingUri();
    return MakeUriSourceElement(opened);
}

bool TGstVideoSource::FollowFile() {
    const std::optional<TFileLook> now = File_.LookAtName();
    if (!now) {
        HandleBrokenStream({TSourceProblemKind::FileGone, {}});
        return true;
    }
    if (*now == File_.Opened()) {
        ChangedLook_.reset();
        return false;
    }
    // Read again once the change has settled (the same new look twice in a
    // row): a file being written is not read half-way, and a growing video
    // is not started over and over.
    if (ChangedLook_ != now) {
        ChangedLook_ = now;
        return false;
    }
    StartStream();
    return true;
}

void TGstVideoSource::OnFrameArrived() {
    FrameSignalPending_ = false;
    if (Problem_ && Grabber_.IsLive()) SetProblem({});
    emit FrameArrived();
}

void TGstVideoSource::StartStream() {
    if (!Active_ || !Bound_) return;
    StopStream();
    const uint64_t generation = ++Generation_;
    TStreamPipeline::TCallbacks callbacks;
    callbacks.FrameStored = [this] {
        LastFrameAt_ = SteadyNow();
        if (FrameSignalPending_.exchange(true)) return;
        QMetaObject::invokeMethod(
            this, [this] { OnFrameArrived(); }, Qt::QueuedConnection);
    };
    callbacks.Ended = [this, generation](TStreamEnd end, const TSourceProblem& problem) {
        QMetaObject::invokeMethod(
            this, [this, generation, end, problem] { OnStreamEnded(generation, end, problem); },
            Qt::QueuedConnection);
    };
    TSourceProblem refused;
    GstElement* source = MakeBoundSourceElement(refused);
    if (!source) {
        // A URI that names no source was told at Open.
        if (!refused) refused = Problem_;
        HandleBrokenStream(refused ? refused
                                   : TSourceProblem{TSourceProblemKind::Broken,
                                                    "GStreamer cannot open this source"});
        return;
    }
    FramesAtStreamStart_ = Grabber_.FrameCount();
    Pipeline_ = std::make_unique<TStreamPipeline>(source, Grabber_, std::move(callbacks));
    if (!Pipeline_->Start()) {
        HandleBrokenStream({TSourceProblemKind::Broken, "the stream cannot start"});
        return;
    }
    FramesAtLastCheck_ = FramesAtStreamStart_;
    LastProgress_ = std::chrono::steady_clock::now();
    Watchdog_.start();
}

void TGstVideoSource::StopStream() {
    Watchdog_.stop();
    Pipeline_.reset();
    File_.Close();
    ++Generation_;
}

void TGstVideoSource::HandleBrokenStream(TSourceProblem problem) {
    StopStream();
    Grabber_.MarkLost();
    emit StreamStopped();
    const bool network = BoundUri_ && BoundUri_->Kind == TSourceKind::Network;
    if (network && NeedsProbe(problem))
        ProbeConnection(std::move(problem));
    else
        SetProblem(std::move(problem));
    if (Active_) RetryTimer_.start();
}

void TGstVideoSource::ProbeConnection(TSourceProblem coarse) {
    if (Probe_.valid()) return;  // one look at a time; its answer serves this failure too
    ProbeCoarse_ = std::move(coarse);
    Probe_ = std::async(std::launch::async, ProbeNetworkHost, BoundUri_->Uri, kProbeTimeout);
    ProbeCheck_.start();
}

void TGstVideoSource::OnProbeCheck() {
    if (!Probe_.valid()) {
        ProbeCheck_.stop();
        return;
    }
    if (Probe_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    ProbeCheck_.stop();
    TSourceProblem found = Probe_.get();
    Probe_ = {};
    if (!Active_ || Grabber_.IsLive()) return;  // closed, or back meanwhile
    if (!found) {
        // The host answers: what it sent was not a stream of pictures.
        found = ProbeCoarse_.Kind == TSourceProblemKind::CannotConnect
                    ? TSourceProblem{TSourceProblemKind::NotVideo, {}}
                    : ProbeCoarse_;
    }
    SetProblem(std::move(found));
}

void TGstVideoSource::OnStreamEnded(uint64_t generation, TStreamEnd end, TSourceProblem problem) {
    if (generation != Generation_ || !Pipeline_) return;
    // A video file plays again from its start; one that ends without having
    // shown a frame since it (re)started is broken, or it would spin.
    const bool loops = BoundUri_ && BoundUri_->Kind == TSourceKind::File;
    if (end == TStreamEnd::EndOfStream && loops && Grabber_.FrameCount() != FramesAtStreamStart_) {
        FramesAtStreamStart_ = Grabber_.FrameCount();
        if (Pipeline_->Rewind()) return;
    }
    if (end == TStreamEnd::EndOfStream)
        problem = loops ? TSourceProblem{TSourceProblemKind::NotVideo, {}}
                        : TSourceProblem{TSourceProblemKind::CannotConnect, "the stream ended"};
    HandleBrokenStream(std::move(problem));
}

void TGstVideoSource::OnWatchdog() {
    if (BoundUri_ && BoundUri_->Kind == TSourceKind::File && FollowFile()) return;
    const auto now = std::chrono::steady_clock::now();
    const uint64_t frames = Grabber_.FrameCount();
    if (frames != FramesAtLastCheck_) {
        FramesAtLastCheck_ = frames;
        LastProgress_ = now;
        return;
    }
    if (now - LastProgress_ >= StallTimeout_) {
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(StallTimeout_).count();
        HandleBrokenStream({TSourceProblemKind::NoPictures,
                            seconds > 0 ? "for " + std::to_string(seconds) + " seconds" : ""});
    }
}
