/*
 * Starts an optional web server whose settings come from the settings file, with the command
 * line's address and port taking precedence. Until Start succeeds and sets Server_, every other
 * method does nothing. After that, written pictures, snapshot states and, while someone watches,
 * processed live frames are passed to one camera slot. The server's log callback fills Log_ under
 * LogMutex_, and PrintLog drains it.
 */
#include "SnapWeb.h"

#include "SecretFile.h"
#include "StreamFrame.h"

bool TSnapWeb::Start(const TWebSettings& settings, const TSnapOptions& options, int camera,
                     std::ostream& out, std::ostream& err) {
    Camera_ = camera;
    // Not serving counts as success, so a caller only fails when serving was asked for and could
    // not start.
    if (!options.ServePort && !settings.On) return true;
    TWebServerConfig config;
    config.Address = options.ServeAddress.value_or(settings.Address);
    config.Port = options.ServePort.value_or(settings.Port);
    config.Fps = settings.Fps;
    config.User = settings.User;
    config.CertFile = settings.Cert;
    config.KeyFile = settings.Key;
    config.MaxClients = settings.MaxClients;
    config.FirstCamera = camera;
    config.CameraCount = camera;
    // At most 100 lines are kept between PrintLog calls; later lines are dropped until PrintLog
    // empties the list.
    config.Log = [this](const std::string& line) {
        std::lock_guard lock(LogMutex_);
        if (Log_.size() < 100) Log_.push_back(line);
    };
    // A named secret file must be readable. A user with no secret file is refused, and with
    // neither there is no password.
    if (!settings.SecretFile.empty()) {
        std::string error;
        const std::optional<std::string> read = ReadSecretFile(settings.SecretFile, &error);
        if (!read) {
            err << "fotello-snap: web server: WebSecretFile: " << error << "; not serving\n";
            return false;
        }
        config.Password = *read;
    } else if (!settings.User.empty()) {
        err << "fotello-snap: web server: the user \"" << settings.User
            << "\" needs its password in a file named by WebSecretFile; not serving\n";
        return false;
    }
    // Server_ is set only after a successful start, so Active() stays false and the other methods
    // stay inert when starting fails.
    auto server = std::make_unique<TWebServer>();
    std::string error;
    if (!server->Start(config, &error)) {
        err << "fotello-snap: web server: " << error << "; not serving\n";
        return false;
    }
    // The stream's frame spacing: WebFps 4 gives 250000 microseconds, and 0 or less is treated as
    // 1, giving one second.
    Period_ = std::chrono::microseconds(1000000 / std::max(1, static_cast<int>(settings.Fps)));
    Server_ = std::move(server);
    TWebCameraStatus status;
    status.Name = "Camera " + std::to_string(camera);
    status.State = "running";
    Server_->Camera(camera).SetStatus(status);
    if (!options.Quiet) out << "Serving on " << Server_->Url() << std::endl;
    return true;
}

void TSnapWeb::PictureWritten(const std::string& path) {
    if (!Server_) return;
    LastWritten_ = path;
    Server_->Camera(Camera_).PictureFileWritten(path);
}

void TSnapWeb::ServeWrittenPicture(const std::string& path) {
    // The status's snapshot time is updated only when the server took the file.
    if (!Server_ || !Server_->Camera(Camera_).PictureFileWritten(path)) return;
    LastWritten_ = path;
    TWebCameraStatus status = Server_->Camera(Camera_).Status();
    status.LastSnapshot = Server_->Camera(Camera_).Picture()->Written;
    Server_->Camera(Camera_).SetStatus(status);
}

void TSnapWeb::SnapshotTaken(const std::string& state, int light, bool alternative,
                             const std::string& reason) {
    if (!Server_) return;
    // A lost source leaves the status fields alone and has the server show the loss over the last
    // written picture.
    if (state == "lost") {
        Server_->Camera(Camera_).ShowLost(reason, alternative, LastWritten_);
        return;
    }
    TWebCameraStatus status = Server_->Camera(Camera_).Status();
    status.State = state;
    status.AlternativeActive = alternative;
    status.LostReason = reason;
    if (state != "lost") {
        status.LightLevel = light;
        status.LastSnapshot = std::chrono::system_clock::now();
    }
    Server_->Camera(Camera_).SetStatus(status);
}

void TSnapWeb::Tick(const TCameraChannel& channel, const TGrabFunction& grab) {
    if (!Server_ || !Server_->Camera(Camera_).WantsFrames()) return;
    const auto now = std::chrono::steady_clock::now();
    if (now < NextFrame_) return;
    // Due one period after the last was due: the wait for this tick does not
    // slow the stream. Behind by more than a period (nobody watched), it
    // starts anew.
    NextFrame_ = now - NextFrame_ > Period_ ? now + Period_ : NextFrame_ + Period_;
    if (!grab || !grab(Frame_)) return;  // a lost source: viewers keep the last frame
    ProcessStreamFrame(channel, Frame_, SystemLocalTime());
    Server_->Camera(Camera_).OfferFrame(Frame_, channel.Quality);
}

void TSnapWeb::PrintLog(std::ostream& err) {
    std::vector<std::string> lines;
    {
        std::lock_guard lock(LogMutex_);
        // Swapping takes the lines and empties Log_ under the lock; printing happens outside it,
        // so the callback is not held up by output.
        lines.swap(Log_);
    }
    for (const std::string& line : lines) err << "fotello-snap: web server: " << line << std::endl;
}

void TSnapWeb::Stop() {
    // With the server gone, every method returns early again and Active() is false.
    Server_.reset();
}
