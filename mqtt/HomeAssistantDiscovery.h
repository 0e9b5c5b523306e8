#pragma once

#include <string>
#include <vector>

// Home Assistant's MQTT discovery, device-based: one retained configuration
// under <prefix>/device/<device id>/config names the device, where it comes
// from and every entity of its cameras.

struct TMqttMessage {
    std::string Topic;
    std::string Payload;
};

struct TDiscoveryCamera {
    int Number = 1;                          // from 1
    std::string ContentType = "image/jpeg";  // of camN/picture
    int ExpireAfterSeconds = 0;              // light and last snapshot go stale after; 0: never
};

struct TDiscoveryDevice {
    std::string DeviceId;  // cleaned (CleanDeviceId)
    std::string Prefix = "homeassistant";
    std::string Model;  // "Fotello" or "fotello-snap"
    std::string Version;
    std::vector<TDiscoveryCamera> Cameras;
    // A device that runs for good follows fotello/<id>/availability; one
    // that ends by design (a one-shot run) has none, so its entities stay
    // available between runs.
    bool Availability = true;
    std::string ConfigurationUrl;  // the web page, where it serves; empty: none
    // Cameras shown no more: their entities are removed (each component
    // with its platform alone, as Home Assistant asks).
    std::vector<int> Removed;
};

// Per camera: an image fed by camN/picture, a light-level sensor, a
// "problem" binary sensor that is on while the camera is lost, a timestamp
// sensor of the last snapshot, a "Snapshot now" button and a capture switch.
TMqttMessage DiscoveryMessage(const TDiscoveryDevice& device);
// The device's configuration emptied: Home Assistant removes the device.
TMqttMessage DiscoveryRemoval(const TDiscoveryDevice& device);
// The one-entity configurations earlier versions published, emptied, so an
// upgrade leaves no entity behind twice.
std::vector<TMqttMessage> EarlierDiscoveryRemovals(const std::string& prefix,
                                                   const std::string& deviceId, int camera);
