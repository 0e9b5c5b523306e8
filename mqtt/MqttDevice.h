#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MqttClient.h"
#include "MqttSettings.h"
#include "MqttTopics.h"

enum class TCameraState { Running, Lost, Alternative, Stopped };
// "running", "lost", "alternative", "stopped".
const char* CameraStateText(TCameraState state);

// ISO 8601 local time with its offset: 2024-05-01T14:02:05+02:00.
std::string IsoLocalTime(std::chrono::system_clock::time_point when);

// What a device needs besides its settings.
struct TMqttDeviceInfo {
    std::string DefaultDeviceId;  // used where the settings name none
    std::string Model;            // "Fotello" or "fotello-snap"
    std::vector<int> Cameras;     // camera numbers from 1
};

// One Fotello device on a broker: its cameras' pictures and states under
// fotello/<device id>/, Home Assistant's discovery, and the two commands
// (snapshot, capture on/off). Nothing a command says can change a file or
// a path. Every call returns at once; the client sends on its own thread.
class TMqttDevice {
public:
    // On libmosquitto's thread; only commands of this device's cameras.
    using TCommandArrived = std::function<void(const TMqttCommand&)>;

    TMqttDevice(const TMqttClientSettings& connection, const TMqttSettings& settings,
                const TMqttDeviceInfo& info, TMqttClient::TStatusChanged statusChanged,
                TCommandArrived commandArrived);

    const std::string& DeviceId() const { return DeviceId_; }
    TMqttClient& Client() { return *Client_; }

    // The camera's output file was written: its bytes go out as camN/picture.
    void PictureWritten(int camera, const std::string& path);
    // camN/state, and camN/reason (empty unless lost).
    void SetState(int camera, TCameraState state, const std::string& reason = {});
    void SetLight(int camera, int level);
    void SetLastSnapshot(int camera, std::chrono::system_clock::time_point when);
    // Result of the last remote publish.
    void SetPublished(int camera, const std::string& result);
    // The camera is turned off for good: its entities leave Home Assistant.
    void RemoveCamera(int camera);

private:
    std::string DeviceId_;
    std::string Prefix_;
    std::string Model_;
    std::unique_ptr<TMqttClient> Client_;
};

// The connection the settings describe; nothing, with `error` set, when the
// broker address is wrong. `password` comes from the secret store or file.
std::optional<TMqttClientSettings> MqttConnectionOf(const TMqttSettings& settings,
                                                    const std::string& password,
                                                    const std::string& deviceId,
                                                    std::string* error);
// The settings' device id, cleaned, or `fallback` (cleaned) where none is set.
std::string MqttDeviceIdOf(const TMqttSettings& settings, const std::string& fallback);
