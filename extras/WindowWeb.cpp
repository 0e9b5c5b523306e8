/*
 * Runs the window's web server. Restart stops everything, builds a TWebServerConfig from the
 * settings, starts a TWebServer and seeds each camera's status from its output file. Two timers
 * then run. One reports the viewer count when it changes. The other, at the configured frames per
 * second, grabs, processes and offers a frame for each watched camera. PictureWritten and
 * CycleFinished pass capture events on, shifting cameras from 0-based to the server's 1-based
 * numbering.
 */
#include "WindowWeb.h"

#include <algorithm>

#include "StreamFrame.h"

namespace {
// Stopped, and any value not listed, gives "stopped".
const char* StateName(TCameraState state) {
    switch (state) {
        case TCameraState::Running:
            return "running";
        case TCameraState::Lost:
            return "lost";
        case TCameraState::Alternative:
            return "alternative";
        case TCameraState::Stopped:
            break;
    }
    return "stopped";
}
}  // namespace

TWindowWeb::TWindowWeb(const TWebSettings& settings, QObject* parent)
    : QObject(parent), Settings_(settings) {
    // The viewer count is polled each second, but ShowServing emits only when the number changed.
    ViewerCount_.setInterval(1000);
    connect(&ViewerCount_, &QTimer::timeout, this, [this] { ShowServing(); });
    // A precise timer keeps the stream interval, for example 66 ms at 15 fps, to the millisecond.
    StreamFeed_.setTimerType(Qt::PreciseTimer);
    connect(&StreamFeed_, &QTimer::timeout, this, [this] { FeedStreams(); });
}

TWindowWeb::~TWindowWeb() = default;

void TWindowWeb::SetCameraCount(int count) {
    if (count == CameraCount_) return;
    CameraCount_ = count;
    if (Server_) Restart(Password_);
}

void TWindowWeb::Stop() {
    ViewerCount_.stop();
    StreamFeed_.stop();
    Server_.reset();
    // -1 matches no real viewer count, so the first ShowServing after the next start always emits.
    ShownViewers_ = -1;
}

void TWindowWeb::Restart(const std::string& password) {
    Password_ = password;
    // The old server and both timers are gone before a new one is made, also when the settings now
    // say off or the start fails.
    Stop();
    if (!Settings_.On) {
        emit statusChanged(QStringLiteral("Not serving"), false);
        return;
    }
    TWebServerConfig config;
    // An empty address serves only on the loopback interface.
    config.Address = Settings_.Address.empty() ? "127.0.0.1" : Settings_.Address;
    config.Port = Settings_.Port;
    config.Fps = Settings_.Fps;
    config.User = Settings_.User;
    config.Password = password;
    config.CertFile = Settings_.Cert;
    config.KeyFile = Settings_.Key;
    config.MaxClients = Settings_.MaxClients;
    config.CameraCount = CameraCount_;
    auto server = std::make_unique<TWebServer>();
    std::string error;
    // On failure Server_ stays null, so Serving() is false and the timers stay stopped.
    if (!server->Start(config, &error)) {
        emit statusChanged(QStringLiteral("Not serving: ") + QString::fromStdString(error), true);
        return;
    }
    Server_ = std::move(server);
    for (int n = 1; n <= CameraCount_; ++n) {
        TWebCameraStatus status;
        status.Name = "Camera " + std::to_string(n);
        // The output as it was last written, also while capture is stopped.
        if (OutputFile_ && Server_->Camera(n).PictureFileWritten(OutputFile_(n - 1)))
            status.LastSnapshot = Server_->Camera(n).Picture()->Written;
        Server_->Camera(n).SetStatus(status);
    }
    ShowServing();
    ViewerCount_.start();
    // For example, Fps 15 gives 1000/15 = 66 ms. The max() turns Fps 0 into 1, giving 1000 ms
    // instead of a division by zero.
    StreamFeed_.start(1000 / std::max(1, static_cast<int>(Settings_.Fps)));
}

void TWindowWeb::FeedStreams() {
    if (!Server_ || !Feed_.Grab || !Feed_.Channel) return;
    for (int camera = 0; camera < CameraCount_; ++camera) {
        TWebCamera& served = Server_->Camera(camera + 1);
        // Only watched cameras are grabbed. A single StreamFrame_ buffer is reused for every
        // camera, and each frame is offered before the next grab.
        if (!served.WantsFrames() || !Feed_.Grab(camera, StreamFrame_)) continue;
        const TCameraChannel& channel = Feed_.Channel(camera);
        ProcessStreamFrame(channel, StreamFrame_, Feed_.Clock());
        served.OfferFrame(StreamFrame_, channel.Quality);
    }
}

void TWindowWeb::ShowServing() {
    if (!Server_) return;
    const int viewers = Server_->Viewers();
    if (viewers == ShownViewers_) return;
    ShownViewers_ = viewers;
    const QString url = QString::fromStdString(Server_->Url());
    // One viewer reads "1 viewer"; zero or two read "0 viewers" and "2 viewers".
    emit statusChanged(QStringLiteral("Serving on %1 — %2 viewer%3")
                           .arg(url)
                           .arg(viewers)
                           .arg(viewers == 1 ? "" : "s"),
                       false);
}

void TWindowWeb::PictureWritten(int camera, const std::string& path) {
    // Recorded even while not serving, so a later status carries the time. `camera` must be 0 or
    // 1, since LastWritten_ holds two.
    LastWritten_[camera] = std::chrono::system_clock::now();
    if (!Server_ || camera >= CameraCount_) return;
    Server_->Camera(camera + 1).PictureFileWritten(path);
}

void TWindowWeb::CycleFinished(int camera, const TCameraChannel& channel, TCameraState state,
                               const std::string& reason) {
    if (!Server_ || camera >= CameraCount_) return;
    TWebCamera& served = Server_->Camera(camera + 1);
    // A lost camera gets the reason, alternative and output file through ShowLost, and the status
    // below is left as it was.
    if (state == TCameraState::Lost) {
        served.ShowLost(reason, channel.AltActive, channel.OutputFile);
        return;
    }
    TWebCameraStatus status = served.Status();
    status.State = StateName(state);
    status.LostReason = state == TCameraState::Lost ? reason : std::string();
    status.AlternativeActive = channel.AltActive;
    status.LastSnapshot = LastWritten_[camera];
    // The status starts as a copy of the served one, so the light level keeps its old value until
    // a picture has been written. The level is divided by 100, so 4500 gives 45.
    if (LastWritten_[camera]) status.LightLevel = channel.LightLevel / 100;
    served.SetStatus(status);
}
