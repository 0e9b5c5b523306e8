#pragma once

#include <string>

// The topics of one Fotello device: everything lies under
// fotello/<device id>/, each camera under fotello/<device id>/camN/.

// A device id as topics and Home Assistant's ids accept it: letters, digits,
// "-" and "_"; anything else becomes "_" (no "/", "+" or "#" can split or
// widen a topic). Never empty.
std::string CleanDeviceId(const std::string& text);
// The host name, cleaned.
std::string HostDeviceId();

std::string DeviceTopic(const std::string& deviceId);        // fotello/<id>
std::string AvailabilityTopic(const std::string& deviceId);  // fotello/<id>/availability
// fotello/<id>/camN/<what>; `camera` counts from 1.
std::string CameraTopic(const std::string& deviceId, int camera, const std::string& what);

// What arrives on a command topic.
enum class TMqttCommandKind { None, Snapshot, CaptureOn, CaptureOff };
struct TMqttCommand {
    int Camera = 0;  // from 1
    TMqttCommandKind Kind = TMqttCommandKind::None;
};
// A command of device `deviceId` with at most `cameras` cameras; Kind None
// for anything else (other topics, other payloads, unknown cameras).
TMqttCommand ParseCommand(const std::string& deviceId, int cameras, const std::string& topic,
                          const std::string& payload);
// The filters the device subscribes to for its commands.
std::string SnapshotCommandFilter(const std::string& deviceId);  // fotello/<id>/+/snapshot/set
std::string CaptureCommandFilter(const std::string& deviceId);   // fotello/<id>/+/capture/set
