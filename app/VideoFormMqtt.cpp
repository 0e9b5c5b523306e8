#include "CameraConstants.h"
#include "CaptureScheduler.h"
#include "MqttGroup.h"
#include "PictureForBroker.h"
#include "VideoForm.h"

void TVideoForm::ConnectMqtt() {
    // Only a camera with a source has entities in Home Assistant.
    const auto describe = [this] {
        TMqttDeviceInfo info;
        for (int camera = 0; camera < 2; ++camera) {
            const TCameraChannel& channel = Channels_[camera];
            if (!channel.SourceActive) continue;
            // Interval 0 saves at every update: stale after the shortest time.
            info.Cameras.push_back({camera + 1, BrokerContentType(channel.OutputFile),
                                    StaleAfterSeconds(std::max<int>(channel.Interval, 1))});
        }
        if (General_.Web.On) info.ConfigurationUrl = WebPageUrl(General_.Web);
        return info;
    };
    Mqtt_ = std::make_unique<TWindowMqtt>(General_.Mqtt, describe);
    Mqtt_->SetCameraCount(General_.CameraCount);
    TMqttGroup* group = Panels_[0]->Extras->Mqtt;
    // The password arrives from the secret store at start and whenever it
    // is typed; the other settings count once their box is left.
    const auto restart = [this](const std::string& password) {
        Mqtt_->Restart(password);
        for (int camera = 0; camera < 2; ++camera) PublishMqttState(camera);
    };
    // Queued: the password comes first during start-up, and the device is
    // announced once start-up has chosen camera 1's source, not before
    // with no camera (which would remove the entities and bring them back).
    connect(group, &TMqttGroup::passwordChanged, Mqtt_.get(),
            [this, restart](const std::string& password) {
                QMetaObject::invokeMethod(
                    Mqtt_.get(), [restart, password] { restart(password); }, Qt::QueuedConnection);
            });
    for (QLineEdit* edit : {group->edMqttBroker, group->edMqttUser, group->edMqttDeviceId,
                            group->edMqttPrefix, group->edMqttCA})
        connect(edit, &QLineEdit::editingFinished, Mqtt_.get(),
                [restart, group] { restart(group->Password()); });
    connect(Mqtt_.get(), &TWindowMqtt::statusChanged, group,
            [group](const QString& text, bool fault) {
                if (!group->Testing()) group->ShowStatus(text, fault);
            });
    connect(Mqtt_.get(), &TWindowMqtt::snapshotRequested, this, [this](int camera) {
        if (!Controllers_[camera]->Source().IsActive()) return;
        // As a click on the snapshot picture: a cycle that saves now.
        Channels_[camera].ClickShotPending = true;
        Controllers_[camera]->RunCycle(TCycleSender::MainWindow);
    });
    connect(Mqtt_.get(), &TWindowMqtt::captureRequested, this, [this](int camera, bool on) {
        TSnapshotPage& page = *Panels_[camera]->Snapshot;
        const bool running = page.btnCapture->text() == kStopCapture;
        // Only a camera with a source starts; any camera stops.
        const bool startable =
            page.btnCapture->isEnabled() && Controllers_[camera]->Source().IsActive();
        if (running != on && (startable || !on)) Controllers_[camera]->btnCaptureClick();
    });
    for (int camera = 0; camera < 2; ++camera) {
        TCameraController& controller = *Controllers_[camera];
        connect(&controller, &TCameraController::outputWritten, Mqtt_.get(),
                [this, camera](const std::string& path) {
                    // The readout the panel, the web page and fotello-snap show.
                    Mqtt_->PictureWritten(camera, path, Channels_[camera].LightLevel / 100);
                });
        connect(&controller, &TCameraController::publishFinished, Mqtt_.get(),
                [this, camera](const std::string& result) { Mqtt_->SetPublished(camera, result); });
        connect(&controller, &TCameraController::cycleFinished, Mqtt_.get(),
                [this, camera] { PublishMqttState(camera); });
        connect(&controller, &TCameraController::captureSwitched, Mqtt_.get(),
                [this, camera] { PublishMqttState(camera); });
    }
}

void TVideoForm::PublishMqttState(int camera) {
    if (!Mqtt_) return;
    Mqtt_->Reannounce();
    std::string reason;
    const TCameraState state = Controllers_[camera]->State(&reason);
    Mqtt_->SetState(camera, state, reason);
}
