#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "HomeAssistantDiscovery.h"
#include "MqttClient.h"
#include "MqttSettings.h"
#include "MqttTopics.h"
#include "WebSettings.h"

enum class TCameraState { Running, Lost, Alternative, Stopped };
// "running", "lost", "alternative", "stopped".
const char* CameraStateText(TCameraState state);

// ISO 8601 local time with its offset: 2024-05-01T14:02:05+02:00.
std::string IsoLocalTime(std::chrono::system_clock::time_point when);

// What a device needs besides its settings.
struct TMqttDeviceInfo {
    std::string DefaultDeviceId;  // used where the settings name none
    std::string Model;            // "Fotello" or "fotello-snap"
    // The cameras Home Assistant shows, and those it shows no more (turned
    // off, or without a source): their entities are removed.
    std::vector<TDiscoveryCamera> Cameras;
    std::vector<int> RemovedCameras;
    // False for a run that ends by design (one-shot, cron): no availability,
    // so its entities stay available between runs.
    bool Lasting = true;
    std::string ConfigurationUrl;  // the web page, where one serves
};

// The web page of the settings' server, for Home Assistant's device page:
// http(s)://address:port/, the host's name where it listens on every address.
std::string WebPageUrl(const TWebSettings& web);

// The expire_after of a camera taking a snapshot every `intervalSeconds`:
// three intervals, at least a minute; 0 (never) without an interval.
int StaleAfterSeconds(double intervalSeconds);

// One Fotello device on a broker: its cameras' pictures and states under
// fotello/<device id>/, Home Assistant's discovery, and the two commands
// (snapshot, capture on/off). Nothing a command says can change a file or
// a path; a command the broker kept from before (retained) is not obeyed,
// and a camera has at most one snapshot command waiting. Discovery and
// every value go out again a random 0-5 s after Home Assistant says it is
// back online. Every call returns at once; the client sends on its own
// thread.
class TMqttDevice {
  public:
    // On libmosquitto's thread; only commands of this device's cameras.
    using TCommandArrived = std::function<void(const TMqttCommand&)>;

    TMqttDevice(const TMqttClientSettings& connection, const TMqttSettings& settings,
                const TMqttDeviceInfo& info, TMqttClient::TStatusChanged statusChanged,
                TCommandArrived commandArrived);

    const std::string& DeviceId() const { return DeviceId_; }
    TMqttClient& Client() { return *Client_; }

    // The camera's output file was written: its bytes go out as
    // camN/picture (a JPEG of it where the broker cannot take the file or a
    // browser not show it; said once on the status).
    void PictureWritten(int camera, const std::string& path);
    // The camera's snapshot command was carried out: the next one counts.
    void SnapshotDone(int camera);
    // Announces the device anew with these cameras, removed cameras and
    // web page (the pictures' types stay as the pictures made them).
    void Update(const TMqttDeviceInfo& info);
    // camN/state, and camN/reason (empty unless lost).
    void SetState(int camera, TCameraState state, const std::string& reason = {});
    void SetLight(int camera, int level);
    void SetLastSnapshot(int camera, std::chrono::system_clock::time_point when);
    // Result of the last remote publish.
    void SetPublished(int camera, const std::string& result);

  private:
    void Announce();
    void MessageArrived(const std::string& topic, const std::string& payload, bool retained);

    std::string DeviceId_;
    std::string Prefix_;
    std::atomic<int> Highest_{0};
    TCommandArrived CommandArrived_;
    std::mutex Mutex_;
    TDiscoveryDevice Discovery_;
    std::array<bool, 3> ShrinkSaid_{};
    std::array<std::atomic<bool>, 3> SnapshotPending_{};
    // Last: its threads end first, while everything they use is still here.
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
// The discovery prefix of the settings ("homeassistant" where empty);
// nothing, with `error` saying why, for one that is no topic: invalid
// UTF-8, a wildcard, an empty level.
std::optional<std::string> DiscoveryPrefixOf(const TMqttSettings& settings, std::string* error);
