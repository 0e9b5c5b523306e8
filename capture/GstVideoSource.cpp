#include "GstVideoSource.h"

#include <algorithm>

#include "GStreamerInit.h"
#include "SourceElement.h"
#include "StreamPipeline.h"

namespace {
// How often the watchdog looks whether frames still come.
constexpr std::chrono::milliseconds kWatchdogPeriod{1000};
}  // namespace

TGstVideoSource::TGstVideoSource(std::vector<TSourceDefinition> sources, QObject* parent)
    : QObject(parent), Sources_(std::move(sources)) {
    EnsureGStreamer();
    RetryTimer_.setSingleShot(true);
    RetryTimer_.setInterval(kDefaultRetryInterval);
    connect(&RetryTimer_, &QTimer::timeout, this, &TGstVideoSource::StartStream);
    Watchdog_.setInterval(kWatchdogPeriod);
    connect(&Watchdog_, &QTimer::timeout, this, &TGstVideoSource::OnWatchdog);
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
    Bound_ = std::move(listed[position]);
    BoundDeviceFresh_ = true;
    if (!Bound_->Device) BoundUri_ = ParseSourceUri(Bound_->Definition.Uri);
    Active_ = true;
    StartStream();
    return true;
}

void TGstVideoSource::Close() {
    const bool hadStream = Active_ || Pipeline_;
    Active_ = false;
    RetryTimer_.stop();
    StopStream();
    Grabber_.Reset();
    Bound_.reset();
    BoundUri_.reset();
    Failure_.clear();
    if (hadStream) emit StreamStopped();
}

bool TGstVideoSource::GrabFrame(TFrameBitmap& frame) {
    return Grabber_.CopyNewest(frame);
}

GstElement* TGstVideoSource::MakeBoundSourceElement() {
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
    if (!File_.Open(BoundUri_->Uri, Failure_)) return nullptr;
    Failure_.clear();
    TSourceUri opened = *BoundUri_;
    opened.Uri = File_.ReadingUri();
    return MakeUriSourceElement(opened);
}

void TGstVideoSource::StartStream() {
    if (!Active_ || !Bound_) return;
    StopStream();
    const uint64_t generation = ++Generation_;
    TStreamPipeline::TCallbacks callbacks;
    callbacks.FrameStored = [this] {
        if (FrameSignalPending_.exchange(true)) return;
        QMetaObject::invokeMethod(
            this,
            [this] {
                FrameSignalPending_ = false;
                emit FrameArrived();
            },
            Qt::QueuedConnection);
    };
    callbacks.Ended = [this, generation](TStreamEnd end) {
        QMetaObject::invokeMethod(
            this, [this, generation, end] { OnStreamEnded(generation, end); },
            Qt::QueuedConnection);
    };
    GstElement* source = MakeBoundSourceElement();
    if (!source) {
        HandleBrokenStream();
        return;
    }
    FramesAtStreamStart_ = Grabber_.FrameCount();
    Pipeline_ = std::make_unique<TStreamPipeline>(source, Grabber_, std::move(callbacks));
    if (!Pipeline_->Start()) {
        HandleBrokenStream();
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

void TGstVideoSource::HandleBrokenStream() {
    StopStream();
    Grabber_.MarkLost();
    emit StreamStopped();
    if (Active_) RetryTimer_.start();
}

void TGstVideoSource::OnStreamEnded(uint64_t generation, TStreamEnd end) {
    if (generation != Generation_ || !Pipeline_) return;
    // A video file plays again from its start; one that ends without having
    // shown a frame since it (re)started is broken, or it would spin.
    const bool loops = BoundUri_ && BoundUri_->Kind == TSourceKind::File;
    if (end == TStreamEnd::EndOfStream && loops && Grabber_.FrameCount() != FramesAtStreamStart_) {
        FramesAtStreamStart_ = Grabber_.FrameCount();
        if (Pipeline_->Rewind()) return;
    }
    HandleBrokenStream();
}

void TGstVideoSource::OnWatchdog() {
    const auto now = std::chrono::steady_clock::now();
    const uint64_t frames = Grabber_.FrameCount();
    if (frames != FramesAtLastCheck_) {
        FramesAtLastCheck_ = frames;
        LastProgress_ = now;
        return;
    }
    if (now - LastProgress_ >= StallTimeout_) HandleBrokenStream();
}
