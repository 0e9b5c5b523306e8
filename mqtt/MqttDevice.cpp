#include "MqttDevice.h"

#include <ctime>

#include "HomeAssistantDiscovery.h"

namespace {
constexpr char kVersion[] = "4.7a";

// A prefix is a topic of its own: no wildcards, no empty levels at the ends.
std::string CleanPrefix(std::string prefix) {
    while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
    while (!prefix.empty() && prefix.front() == '/') prefix.erase(0, 1);
    if (prefix.empty() || prefix.find_first_of("+#") != std::string::npos) return "homeassistant";
    return prefix;
}
}  // namespace

const char* CameraStateText(TCameraState state) {
    switch (state) {
        case TCameraState::Running: return "running";
        case TCameraState::Lost: return "lost";
        case TCameraState::Alternative: return "alternative";
        case TCameraState::Stopped: return "stopped";
    }
    return "stopped";
}

std::string IsoLocalTime(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[40];
    const size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
    if (length < 5) return std::string(text, length);
    // +0200 -> +02:00, the form every ISO 8601 reader takes. Built from the
    // two halves: an insert into the string itself makes GCC 12 see an
    // overlapping copy (-Wrestrict).
    return std::string(text, length - 2) + ':' + std::string(text + length - 2, 2);
}

std::string MqttDeviceIdOf(const TMqttSettings& settings, const std::string& fallback) {
    return CleanDeviceId(settings.DeviceId.empty() ? fallback : settings.DeviceId);
}

std::optional<TMqttClientSettings> MqttConnectionOf(const TMqttSettings& settings,
                                                    const std::string& password,
                                                    const std::string& deviceId,
                                                    std::string* error) {
    const std::optional<TBrokerAddress> broker = ParseBrokerAddress(settings.Broker, error);
    if (!broker) return std::nullopt;
    TMqttClientSettings connection;
    connection.Broker = *broker;
    connection.User = settings.User;
    connection.Password = password;
    connection.CaFile = settings.CaFile;
    connection.ClientId = "fotello-" + deviceId;
    connection.AvailabilityTopic = AvailabilityTopic(deviceId);
    connection.Subscriptions = {SnapshotCommandFilter(deviceId), CaptureCommandFilter(deviceId)};
    return connection;
}

TMqttDevice::TMqttDevice(const TMqttClientSettings& connection, const TMqttSettings& settings,
                         const TMqttDeviceInfo& info, TMqttClient::TStatusChanged statusChanged,
                         TCommandArrived commandArrived)
    : DeviceId_(MqttDeviceIdOf(settings, info.DefaultDeviceId)),
      Prefix_(CleanPrefix(settings.DiscoveryPrefix)),
      Model_(info.Model) {
    int highest = 0;
    for (int camera : info.Cameras) highest = std::max(highest, camera);
    const std::string id = DeviceId_;
    Client_ = std::make_unique<TMqttClient>(
        connection, std::move(statusChanged),
        [id, highest, commandArrived](const std::string& topic, const std::string& payload) {
            const TMqttCommand command = ParseCommand(id, highest, topic, payload);
            if (command.Kind != TMqttCommandKind::None && commandArrived) commandArrived(command);
        });
    // Discovery goes out right after the availability, before any state.
    for (int camera : info.Cameras)
        for (const TMqttMessage& message : DiscoveryMessages({DeviceId_, Prefix_, Model_, kVersion}, camera))
            Client_->SetRetained(message.Topic, message.Payload);
}

void TMqttDevice::PictureWritten(int camera, const std::string& path) {
    Client_->SetRetainedFile(CameraTopic(DeviceId_, camera, "picture"), path);
}

void TMqttDevice::SetState(int camera, TCameraState state, const std::string& reason) {
    Client_->SetRetained(CameraTopic(DeviceId_, camera, "reason"),
                         state == TCameraState::Lost ? reason : std::string());
    Client_->SetRetained(CameraTopic(DeviceId_, camera, "state"), CameraStateText(state));
}

void TMqttDevice::SetLight(int camera, int level) {
    Client_->SetRetained(CameraTopic(DeviceId_, camera, "light"), std::to_string(level));
}

void TMqttDevice::SetLastSnapshot(int camera, std::chrono::system_clock::time_point when) {
    Client_->SetRetained(CameraTopic(DeviceId_, camera, "last"), IsoLocalTime(when));
}

void TMqttDevice::SetPublished(int camera, const std::string& result) {
    Client_->SetRetained(CameraTopic(DeviceId_, camera, "published"), result);
}

void TMqttDevice::RemoveCamera(int camera) {
    for (const TMqttMessage& message : DiscoveryRemovals({DeviceId_, Prefix_, Model_, kVersion}, camera))
        Client_->SetRetained(message.Topic, {});
}
