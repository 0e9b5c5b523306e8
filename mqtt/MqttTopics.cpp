/*
 * Builds every topic of a device from its cleaned id under fotello/<id>, and turns an incoming
 * command topic and payload back into a camera number and kind by comparing it with each camera's
 * own topic. CleanDeviceId keeps any separator or wildcard out of the id, so the other builders
 * can simply concatenate it without escaping.
 */
#include "MqttTopics.h"

#include <unistd.h>

#include <climits>

namespace {
// Only ASCII letters, digits, '-' and '_' pass; each byte of a multi-byte UTF-8 character fails
// and becomes its own '_'.
bool IdCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}
}  // namespace

std::string CleanDeviceId(const std::string& text) {
    std::string id;
    for (char c : text) id += IdCharacter(c) ? c : '_';
    // An empty input gives "fotello"; any other input keeps its length, e.g. "my cam/1" becomes
    // "my_cam_1".
    return id.empty() ? "fotello" : id;
}

std::string HostDeviceId() {
    char name[HOST_NAME_MAX + 1] = {};
    // The buffer is zeroed and gethostname gets one byte less than its size, so the name stays
    // terminated even when it is cut off.
    if (gethostname(name, sizeof name - 1) != 0) return "fotello";
    return CleanDeviceId(name);
}

std::string DeviceTopic(const std::string& deviceId) {
    return "fotello/" + deviceId;
}

std::string AvailabilityTopic(const std::string& deviceId) {
    return DeviceTopic(deviceId) + "/availability";
}

std::string CameraTopic(const std::string& deviceId, int camera, const std::string& what) {
    return DeviceTopic(deviceId) + "/cam" + std::to_string(camera) + "/" + what;
}

std::string SnapshotCommandFilter(const std::string& deviceId) {
    return DeviceTopic(deviceId) + "/+/snapshot/set";
}

std::string CaptureCommandFilter(const std::string& deviceId) {
    return DeviceTopic(deviceId) + "/+/capture/set";
}

TMqttCommand ParseCommand(const std::string& deviceId, int cameras, const std::string& topic,
                          const std::string& payload) {
    // Each camera 1..cameras is compared by its exact topic, so camera 0, a number above
    // `cameras`, or a padded "cam01" matches nothing and yields None.
    for (int camera = 1; camera <= cameras; ++camera) {
        if (topic == CameraTopic(deviceId, camera, "snapshot/set"))
            return {camera, TMqttCommandKind::Snapshot};
        if (topic == CameraTopic(deviceId, camera, "capture/set")) {
            if (payload == "ON") return {camera, TMqttCommandKind::CaptureOn};
            if (payload == "OFF") return {camera, TMqttCommandKind::CaptureOff};
            // A capture topic with any other payload, even "on", is None at once; later cameras
            // are not tried.
            return {};
        }
    }
    return {};
}
