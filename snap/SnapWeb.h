#pragma once

#include <chrono>
#include <memory>
#include <ostream>
#include <string>

#include "CameraChannel.h"
#include "SnapOptions.h"
#include "SnapshotHost.h"
#include "WebServer.h"
#include "WebSettings.h"

// fotello-snap's built-in web server: the camera's written pictures, a live
// stream of processed frames while someone watches, and its state.
class TSnapWeb {
  public:
    // Serves when --serve is given or the settings say WebOn=1. False (and
    // the reason on `err`) when it should serve and cannot.
    bool Start(const TWebSettings& settings, const TSnapOptions& options, int camera,
               std::ostream& out, std::ostream& err);
    bool Active() const { return Server_ != nullptr; }

    void PictureWritten(const std::string& path);
    // The output as the last run left it, served until the first snapshot.
    void ServeWrittenPicture(const std::string& path);
    // After a snapshot cycle: the state, the light level and when.
    void SnapshotTaken(const std::string& state, int light, bool alternative,
                       const std::string& reason = {});
    // Called often from the waits between snapshots: when someone watches and
    // a frame period has passed, one processed frame goes to the stream.
    void Tick(const TCameraChannel& channel, const TGrabFunction& grab);
    // Prints failed logins and refused viewers that came so far.
    void PrintLog(std::ostream& err);
    void Stop();

  private:
    int Camera_ = 1;
    std::string Name_;
    std::string LastWritten_;
    std::unique_ptr<TWebServer> Server_;
    std::chrono::steady_clock::duration Period_{};
    std::chrono::steady_clock::time_point NextFrame_{};
    TFrameBitmap Frame_;
    std::mutex LogMutex_;
    std::vector<std::string> Log_;
};
