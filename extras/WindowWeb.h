#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "CameraChannel.h"
#include "DateTimeFormat.h"
#include "MqttDevice.h"
#include "WebServer.h"
#include "WebSettings.h"

// Where the stream's frames come from: a camera's newest frame (false when
// it has none to show now), its channel for the processing, and the time
// for the stamp.
struct TStreamFeed {
    std::function<bool(int camera, TFrameBitmap& frame)> Grab;
    std::function<const TCameraChannel&(int camera)> Channel;
    TClock Clock = SystemLocalTime;
};

// The window's web server: the cameras' written pictures, their processed
// frames while someone watches (taken at the stream's own rate, whatever
// drives the snapshots, and handed over; the encoding runs on the server's
// threads, so capture never waits for a viewer) and their states. Says
// where it serves and to how many, or why it does not.
class TWindowWeb : public QObject {
    Q_OBJECT
  public:
    explicit TWindowWeb(const TWebSettings& settings, QObject* parent = nullptr);
    ~TWindowWeb() override;

    // Starts anew with the settings as they are now and `password`; stops
    // while the server is off.
    void Restart(const std::string& password);
    // Stops serving until the next Restart; the caller says why.
    void Stop();
    bool Serving() const { return Server_ && Server_->Running(); }
    int Port() const { return Serving() ? Server_->Port() : 0; }
    void SetCameraCount(int count);
    // Where each camera's output is written (camera from 0): served from the
    // start, before the next snapshot.
    void SetOutputFiles(std::function<std::string(int camera)> outputFile) {
        OutputFile_ = std::move(outputFile);
    }
    void SetStreamFeed(TStreamFeed feed) { Feed_ = std::move(feed); }

    // `camera` counts from 0, as the window's sides do.
    void PictureWritten(int camera, const std::string& path);
    // After a cycle: the camera's state.
    void CycleFinished(int camera, const TCameraChannel& channel, TCameraState state,
                       const std::string& reason);

  signals:
    void statusChanged(const QString& text, bool fault);

  private:
    void ShowServing();
    // One frame of each watched camera to its stream.
    void FeedStreams();

    const TWebSettings& Settings_;
    std::string Password_;
    int CameraCount_ = 2;
    std::function<std::string(int)> OutputFile_;
    std::unique_ptr<TWebServer> Server_;
    std::array<std::optional<std::chrono::system_clock::time_point>, 2> LastWritten_;
    QTimer ViewerCount_;
    int ShownViewers_ = -1;
    TStreamFeed Feed_;
    QTimer StreamFeed_;
    TFrameBitmap StreamFrame_;
};
