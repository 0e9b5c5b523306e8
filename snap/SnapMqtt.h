#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "MqttDevice.h"
#include "MqttSettings.h"

// fotello-snap as one device on the home-automation broker: its camera's
// pictures and states go out on the client's threads, the two commands
// come back as flags the snapshot loop reads. A broker that is wrong or
// away is reported, and snapshots go on.
class TSnapMqtt {
public:
    // Nothing happens without a broker in the settings. `settingsPath` names
    // the device where the settings do not (see SnapDeviceId).
    void Start(const TMqttSettings& settings, const std::string& settingsPath, int camera,
               std::ostream& err);
    bool Active() const { return Device_ != nullptr; }

    void PictureWritten(const std::string& path);
    // After a snapshot cycle: the state, the light level and when.
    void SnapshotTaken(TCameraState state, int light, const std::string& reason = {});
    void SetState(TCameraState state, const std::string& reason = {});
    void SetPublished(const std::string& result);

    // A "Snapshot now" came since the last call.
    bool TakeSnapshotRequested() { return SnapshotRequested_.exchange(false); }
    // "capture OFF" came last.
    bool CaptureStopped() const { return CaptureStopped_; }

    // Prints the connection's status changes that came so far: the
    // connection on `out` (unless quiet), every failure on `err`.
    void PrintStatus(std::ostream& out, std::ostream& err, bool quiet);
    // Says "stopped", gives the last values a few seconds to go out, then
    // "offline" and disconnects.
    void Finish(std::ostream& out, std::ostream& err, bool quiet);

private:
    int Camera_ = 1;
    std::unique_ptr<TMqttDevice> Device_;
    std::atomic<bool> SnapshotRequested_{false};
    std::atomic<bool> CaptureStopped_{false};
    std::mutex Mutex_;
    std::vector<TMqttStatus> Statuses_;
};

// The device id where the settings name none: the host name, and for a
// settings file of another name than the window's (one per camera, as the
// service runs them) "<host>-<file name>", so that several cameras on one
// machine stay apart.
std::string SnapDeviceId(const std::string& settingsPath);
