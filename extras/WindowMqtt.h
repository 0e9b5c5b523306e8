#pragma once

#include <QObject>
#include <QString>
#include <array>
#include <functional>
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
    // `describe` says what the device shows now: its cameras with a source,
    // their pictures' type and pace, the web page.
    TWindowMqtt(const TMqttSettings& settings, std::function<TMqttDeviceInfo()> describe,
                QObject* parent = nullptr);
    ~TWindowMqtt() override;

    // Connects anew with the settings as they are now and `password`;
    // without a broker it only disconnects.
    void Restart(const std::string& password);
    bool Active() const { return Device_ != nullptr; }
    // With one camera in the view the second is off for good: its entities
    // leave Home Assistant and its commands are not taken.
    void SetCameraCount(int count);
    // Announces the device anew where what it shows has changed (a camera
    // got or lost its source, its interval changed).
    void Reannounce();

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
    // What is announced: the description less the camera count's view.
    TMqttDeviceInfo Announcement() const;
    // The camera (from 0) has entities in Home Assistant.
    bool Shown(int camera) const;

    const TMqttSettings& Settings_;
    std::function<TMqttDeviceInfo()> Describe_;
    TMqttDeviceInfo Announced_;
    std::string Password_;  // of the running connection, to connect anew
    int CameraCount_ = 2;
    std::unique_ptr<TMqttDevice> Device_;
    // Counts the connections made: a report still queued from one that has
    // been replaced is dropped, so typed settings never show an old fault.
    unsigned Connection_ = 0;
    std::array<std::optional<std::pair<TCameraState, std::string>>, 2> SentState_;
};
