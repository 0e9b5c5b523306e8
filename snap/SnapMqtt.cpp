/*
 * Connects fotello-snap's one camera to the broker as a device and relays what the snapshot loop
 * does. Start reads the optional secret, builds the connection and the TMqttDevice, whose two
 * callbacks run on the client's threads: status changes are queued under Mutex_, and commands only
 * set or clear the atomic flags. The loop then calls SnapshotTaken, PictureWritten, SetState and
 * SetPublished, each of which does nothing while Device_ is null, and drains the queued statuses
 * with PrintStatus. Finish ends the run; after it Device_ is null again.
 */
#include "SnapMqtt.h"

#include <filesystem>
#include <thread>

#include "PictureForBroker.h"
#include "SecretFile.h"

// The stem is the file name without folder or extension: "garden.ini" gives "<host>-" plus
// CleanDeviceId("garden"), while an empty path or "fotello.ini" gives "<host>-snap".
std::string SnapDeviceId(const std::string& settingsPath) {
    const std::string stem = std::filesystem::path(settingsPath).stem().string();
    if (stem.empty() || stem == "fotello") return HostDeviceId() + "-snap";
    return HostDeviceId() + "-" + CleanDeviceId(stem);
}

void TSnapMqtt::Start(const TMqttSettings& settings, const std::string& settingsPath, int camera,
                      const TSnapMqttRun& run, std::ostream& err) {
    Camera_ = camera;
    Lasting_ = run.Lasting;
    // Without a broker Device_ stays null, so Active() is false and every later call returns at
    // once.
    if (settings.Broker.empty()) return;
    std::string password;
    std::string error;
    // A secret file that cannot be read stops the start here; the run goes on without MQTT rather
    // than connecting without a password.
    if (!settings.SecretFile.empty()) {
        const std::optional<std::string> read = ReadSecretFile(settings.SecretFile, &error);
        if (!read) {
            err << "fotello-snap: MQTT: " << error << "; nothing is sent to the broker\n";
            return;
        }
        password = *read;
    }
    const std::string id = MqttDeviceIdOf(settings, SnapDeviceId(settingsPath));
    auto connection = MqttConnectionOf(settings, password, id, &error);
    if (!connection) {
        err << "fotello-snap: MQTT: " << error << "; nothing is sent to the broker\n";
        return;
    }
    // A run that ends leaves no last will: "offline" would stand until the next run.
    if (!run.Lasting) connection->AvailabilityTopic.clear();
    // Only a lasting run passes a staleness period derived from its interval; a run that ends
    // passes 0.
    TMqttDeviceInfo info{id, "fotello-snap", {}, {}, run.Lasting, run.WebUrl};
    info.Cameras.push_back({camera, BrokerContentType(run.OutputFile),
                            run.Lasting ? StaleAfterSeconds(run.IntervalSeconds) : 0});
    // The status callback locks Mutex_ because PrintStatus swaps the vector out from the loop's
    // thread. The command callback only stores atomics, so the last of CaptureOff or CaptureOn
    // wins.
    Device_ = std::make_unique<TMqttDevice>(
        *connection, settings, info,
        [this](const TMqttStatus& status) {
            std::lock_guard lock(Mutex_);
            Statuses_.push_back(status);
        },
        [this](const TMqttCommand& command) {
            if (command.Kind == TMqttCommandKind::Snapshot) SnapshotRequested_ = true;
            if (command.Kind == TMqttCommandKind::CaptureOff) CaptureStopped_ = true;
            if (command.Kind == TMqttCommandKind::CaptureOn) CaptureStopped_ = false;
        });
    // The camera is announced as Running as soon as the device exists, before the first snapshot.
    Device_->SetState(camera, TCameraState::Running);
}

bool TSnapMqtt::TakeSnapshotRequested() {
    // exchange clears the flag in the same step that reads it, so a request that lands afterwards
    // counts for the next call; SnapshotDone is sent once for each request taken.
    if (!SnapshotRequested_.exchange(false)) return false;
    if (Device_) Device_->SnapshotDone(Camera_);
    return true;
}

void TSnapMqtt::PictureWritten(const std::string& path) {
    if (Device_) Device_->PictureWritten(Camera_, path);
}

void TSnapMqtt::SnapshotTaken(TCameraState state, int light, const std::string& reason) {
    if (!Device_) return;
    // A lost camera keeps the light level and snapshot time of its last real picture; only its
    // state and reason change.
    if (state != TCameraState::Lost) {
        Device_->SetLight(Camera_, light);
        Device_->SetLastSnapshot(Camera_, std::chrono::system_clock::now());
    }
    Device_->SetState(Camera_, state, reason);
}

void TSnapMqtt::SetState(TCameraState state, const std::string& reason) {
    if (Device_) Device_->SetState(Camera_, state, reason);
}

void TSnapMqtt::SetPublished(const std::string& result) {
    if (Device_) Device_->SetPublished(Camera_, result);
}

void TSnapMqtt::PrintStatus(std::ostream& out, std::ostream& err, bool quiet) {
    std::vector<TMqttStatus> statuses;
    {
        std::lock_guard lock(Mutex_);
        // Swapping under the lock lets printing run without holding Mutex_, so the client's
        // callback never waits on the streams.
        statuses.swap(Statuses_);
    }
    for (const TMqttStatus& status : statuses) {
        if (status.Connected && !quiet) out << "MQTT: " << status.Text << std::endl;
        // A plain disconnect is not printed as an error; other failures always are, even when
        // quiet.
        if (!status.Connected && status.Text != "Disconnected from broker")
            err << "fotello-snap: MQTT: " << status.Text << std::endl;
    }
}

void TSnapMqtt::Finish(std::ostream& out, std::ostream& err, bool quiet) {
    if (!Device_) return;
    // A run that ends by design keeps its last state: it has not stopped
    // capturing, it takes its next snapshot at the next run.
    if (Lasting_) Device_->SetState(Camera_, TCameraState::Stopped);
    // The first attempt gets up to ten seconds to connect (a TLS handshake
    // on a busy small board can take several); a broker that answered gets
    // the last picture and state, one that refused or is away is not waited
    // for.
    TMqttClient& client = Device_->Client();
    // Empty status text means no connection attempt has reported yet. The loop polls every 10 ms
    // for up to 10 s, and waits for pending sends only when connected.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (client.Status().Text.empty() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (client.Status().Connected) client.WaitSent(std::chrono::seconds(5));
    PrintStatus(out, err, quiet);
    // Once reset, every other method returns at once.
    Device_.reset();
}
