#pragma once

#include <QObject>
#include <QString>
#include <array>
#include <memory>
#include <optional>
#include <string>

#include "MqttDevice.h"
#include "MqttSettings.h"

// The window as one device on the home-automation broker while a broker is
// set: both cameras' pictures and states go out on the client's threads
// (the picture files are read there, never on the window's thread), and
// the two commands come back to the window's thread as signals.
class TWindowMqtt : public QObject {
    Q_OBJECT
  public:
    explicit TWindowMqtt(const TMqttSettings& settings, QObject* parent = nullptr);
    ~TWindowMqtt() override;

    // Connects anew with the settings as they are now and `password`;
    // without a broker it only disconnects.
    void Restart(const std::string& password);
    bool Active() const { return Device_ != nullptr; }
    // With one camera in the view the second is off for good: its entities
    // leave Home Assistant and its commands are not taken.
    void SetCameraCount(int count);

    // `camera` counts from 0, as the window's sides do.
    void PictureWritten(int camera, const std::string& path, int light);
    // Sent only when it differs from what was sent last.
    void SetState(int camera, TCameraState state, const std::string& reason = {});
    void SetPublished(int camera, const std::string& result);

  signals:
    void statusChanged(const QString& text, bool fault);
    void snapshotRequested(int camera);
    void captureRequested(int camera, bool on);

  private:
    const TMqttSettings& Settings_;
    std::string Password_;  // of the running connection, to connect anew
    int CameraCount_ = 2;
    std::unique_ptr<TMqttDevice> Device_;
    // Counts the connections made: a report still queued from one that has
    // been replaced is dropped, so typed settings never show an old fault.
    unsigned Connection_ = 0;
    std::array<std::optional<std::pair<TCameraState, std::string>>, 2> SentState_;
};
