#include "WindowMqtt.h"

#include <QMetaObject>

TWindowMqtt::TWindowMqtt(const TMqttSettings& settings, std::function<TMqttDeviceInfo()> describe,
                         QObject* parent)
    : QObject(parent), Settings_(settings), Describe_(std::move(describe)) {}

namespace {
bool SameShow(const TMqttDeviceInfo& a, const TMqttDeviceInfo& b) {
    if (a.Cameras.size() != b.Cameras.size() || a.RemovedCameras != b.RemovedCameras ||
        a.ConfigurationUrl != b.ConfigurationUrl)
        return false;
    for (size_t i = 0; i < a.Cameras.size(); ++i)
        if (a.Cameras[i].Number != b.Cameras[i].Number ||
            a.Cameras[i].ExpireAfterSeconds != b.Cameras[i].ExpireAfterSeconds)
            return false;
    return true;
}
}  // namespace

TMqttDeviceInfo TWindowMqtt::Announcement() const {
    TMqttDeviceInfo info = Describe_();
    // With one camera in the view the second is off: removed like a camera
    // without a source.
    std::vector<TDiscoveryCamera> shown;
    for (const TDiscoveryCamera& camera : info.Cameras)
        if (camera.Number <= CameraCount_) shown.push_back(camera);
    info.Cameras = shown;
    info.RemovedCameras.clear();
    for (int camera = 1; camera <= 2; ++camera) {
        bool isShown = false;
        for (const TDiscoveryCamera& c : shown) isShown = isShown || c.Number == camera;
        if (!isShown) info.RemovedCameras.push_back(camera);
    }
    return info;
}

void TWindowMqtt::Reannounce() {
    if (!Device_) return;
    TMqttDeviceInfo now = Announcement();
    if (SameShow(now, Announced_)) return;
    Announced_ = std::move(now);
    Device_->Update(Announced_);
    // A camera shown again tells its state anew.
    SentState_ = {};
}

bool TWindowMqtt::Shown(int camera) const {
    for (const TDiscoveryCamera& c : Announced_.Cameras)
        if (c.Number == camera + 1) return true;
    return false;
}

// The client's threads end before this object goes: no signal can reach a
// window that is gone.
TWindowMqtt::~TWindowMqtt() {
    Device_.reset();
}

void TWindowMqtt::Restart(const std::string& password) {
    Password_ = password;
    const unsigned generation = ++Connection_;
    const bool wasActive = Device_ != nullptr;
    Device_.reset();
    SentState_ = {};
    if (Settings_.Broker.empty()) {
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
    Announced_ = Announcement();
    TMqttDeviceInfo info = Announced_;
    info.DefaultDeviceId = id;
    info.Model = "Fotello";
    Device_ = std::make_unique<TMqttDevice>(
        *connection, Settings_, info,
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
        [this, generation](const TMqttCommand& command) {
            const int camera = command.Camera - 1;
            QMetaObject::invokeMethod(
                this,
                [this, camera, kind = command.Kind, generation] {
                    if (kind == TMqttCommandKind::Snapshot) {
                        emit snapshotRequested(camera);
                        // Carried out: the next snapshot command counts.
                        if (Device_ && generation == Connection_) Device_->SnapshotDone(camera + 1);
                    }
                    if (kind == TMqttCommandKind::CaptureOn) emit captureRequested(camera, true);
                    if (kind == TMqttCommandKind::CaptureOff) emit captureRequested(camera, false);
                },
                Qt::QueuedConnection);
        });
}

void TWindowMqtt::SetCameraCount(int count) {
    if (count == CameraCount_) return;
    CameraCount_ = count;
    Reannounce();
}

void TWindowMqtt::PictureWritten(int camera, const std::string& path, int light) {
    if (!Device_ || !Shown(camera)) return;
    Device_->PictureWritten(camera + 1, path);
    Device_->SetLight(camera + 1, light);
    Device_->SetLastSnapshot(camera + 1, std::chrono::system_clock::now());
}

void TWindowMqtt::SetState(int camera, TCameraState state, const std::string& reason) {
    if (!Device_ || !Shown(camera)) return;
    const std::pair<TCameraState, std::string> now{state,
                                                   state == TCameraState::Lost ? reason : ""};
    if (SentState_[camera] == now) return;
    SentState_[camera] = now;
    Device_->SetState(camera + 1, now.first, now.second);
}

void TWindowMqtt::SetPublished(int camera, const std::string& result) {
    if (Device_ && Shown(camera)) Device_->SetPublished(camera + 1, result);
}
