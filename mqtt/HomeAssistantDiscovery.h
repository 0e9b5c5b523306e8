#pragma once

#include <string>
#include <vector>

// Home Assistant's MQTT discovery: retained configuration messages under
// <prefix>/<component>/<device id>/<object id>/config that make one device
// with five entities per camera appear without configuration.

struct TMqttMessage {
    std::string Topic;
    std::string Payload;
};

struct TDiscoveryDevice {
    std::string DeviceId;  // cleaned (CleanDeviceId)
    std::string Prefix = "homeassistant";
    std::string Model;     // "Fotello" or "fotello-snap"
    std::string Version;
};

// Per camera a camera fed by camN/picture, a light-level sensor, a "problem"
// binary sensor that is on while the camera is lost, a timestamp sensor of
// the last snapshot and a "Snapshot now" button; all follow the device's
// availability.
std::vector<TMqttMessage> DiscoveryMessages(const TDiscoveryDevice& device, int camera);
// The same topics with empty payloads: Home Assistant removes the entities.
std::vector<TMqttMessage> DiscoveryRemovals(const TDiscoveryDevice& device, int camera);
