/*
 * Makes the window one device on the broker. Restart throws away any running TMqttDevice, builds
 * the connection settings and creates a new device. The device's status and command callbacks run
 * on the client's threads, so each one posts a lambda to this object's thread with a queued
 * invokeMethod and emits the signal from there. The window counts cameras from 0 and the device
 * from 1. Calls made with no device, or for a camera beyond the count, are dropped.
 */
#include "WindowMqtt.h"

#include <QMetaObject>

TWindowMqtt::TWindowMqtt(const TMqttSettings& settings, QObject* parent)
    : QObject(parent), Settings_(settings) {}

// The client's threads end before this object goes: no signal can reach a
// window that is gone.
TWindowMqtt::~TWindowMqtt() {
    Device_.reset();
}

void TWindowMqtt::Restart(const std::string& password) {
    Password_ = password;
    // Each status lambda captures this generation. A report still queued from a replaced device is
    // then dropped: generation 3's report arriving after a restart has made Connection_ 4 emits
    // nothing.
    const unsigned generation = ++Connection_;
    const bool wasActive = Device_ != nullptr;
    Device_.reset();
    // Cleared so the new device gets every camera's state again, even one equal to what the old
    // connection last sent.
    SentState_ = {};
    if (Settings_.Broker.empty()) {
        // Only the end of a running connection is reported, with empty text and no fault.
        if (wasActive) emit statusChanged({}, false);
        return;
    }
    const std::string id = MqttDeviceIdOf(Settings_, HostDeviceId());
    std::string error;
    const std::optional<TMqttClientSettings> connection =
        MqttConnectionOf(Settings_, password, id, &error);
    if (!connection) {
        emit statusChanged(QString::fromStdString(error), true);
        return;
    }
    const std::vector<int> cameras =
        CameraCount_ == 1 ? std::vector<int>{1} : std::vector<int>{1, 2};
    Device_ = std::make_unique<TMqttDevice>(
        *connection, Settings_, TMqttDeviceInfo{id, "Fotello", cameras},
        [this, generation](const TMqttStatus& status) {
            const QString text = QString::fromStdString(status.Text);
            const bool fault = !status.Connected;
            QMetaObject::invokeMethod(
                this,
                [this, generation, text, fault] {
                    if (generation == Connection_) emit statusChanged(text, fault);
                },
                Qt::QueuedConnection);
        },
        [this](const TMqttCommand& command) {
            // The device's camera 1 is the window's camera 0.
            const int camera = command.Camera - 1;
            QMetaObject::invokeMethod(
                this,
                [this, camera, kind = command.Kind] {
                    if (kind == TMqttCommandKind::Snapshot) emit snapshotRequested(camera);
                    if (kind == TMqttCommandKind::CaptureOn) emit captureRequested(camera, true);
                    if (kind == TMqttCommandKind::CaptureOff) emit captureRequested(camera, false);
                },
                Qt::QueuedConnection);
        });
    // Camera 2 is removed on the device explicitly, not just left out of the camera list.
    if (CameraCount_ == 1) Device_->RemoveCamera(2);
}

void TWindowMqtt::SetCameraCount(int count) {
    if (count == CameraCount_) return;
    CameraCount_ = count;
    // Reconnects only while a device runs; otherwise the next Restart uses the new count.
    if (Device_) Restart(Password_);
}

void TWindowMqtt::PictureWritten(int camera, const std::string& path, int light) {
    // With one camera, calls for camera 1 (the second side) stop here.
    if (!Device_ || camera >= CameraCount_) return;
    Device_->PictureWritten(camera + 1, path);
    Device_->SetLight(camera + 1, light);
    Device_->SetLastSnapshot(camera + 1, std::chrono::system_clock::now());
}

void TWindowMqtt::SetState(int camera, TCameraState state, const std::string& reason) {
    if (!Device_ || camera >= CameraCount_) return;
    const std::pair<TCameraState, std::string> now{state,
                                                   state == TCameraState::Lost ? reason : ""};
    // On the first call for a camera the optional is empty, so it never equals `now` and the state
    // is sent.
    if (SentState_[camera] == now) return;
    SentState_[camera] = now;
    Device_->SetState(camera + 1, now.first, now.second);
}

void TWindowMqtt::SetPublished(int camera, const std::string& result) {
    if (Device_ && camera < CameraCount_) Device_->SetPublished(camera + 1, result);
}
