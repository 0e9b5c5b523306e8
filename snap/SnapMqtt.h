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
// What the device announces of this run.
struct TSnapMqttRun {
    std::string OutputFile;      // its type is the picture's
    double IntervalSeconds = 0;  // between snapshots; 0: none (one-shot)
    // A run that ends by design (one-shot, cron, --count) leaves its
    // entities available, with its last state, between runs.
    bool Lasting = false;
    std::string WebUrl;  // where it serves; empty: nowhere
};

class TSnapMqtt {
  public:
    // Nothing happens without a broker in the settings. `settingsPath` names
    // the device where the settings do not (see SnapDeviceId).
    void Start(const TMqttSettings& settings, const std::string& settingsPath, int camera,
               const TSnapMqttRun& run, std::ostream& err);
    bool Active() const { return Device_ != nullptr; }

    void PictureWritten(const std::string& path);
    // After a snapshot cycle: the state, the light level and when.
    void SnapshotTaken(TCameraState state, int light, const std::string& reason = {});
    void SetState(TCameraState state, const std::string& reason = {});
    void SetPublished(const std::string& result);

    // A "Snapshot now" came since the last call (the next one counts from now).
    bool TakeSnapshotRequested();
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
    bool Lasting_ = false;
    std::unique_ptr<TMqttDevice> Device_;
    std::atomic<bool> SnapshotRequested_{false};
    std::atomic<bool> CaptureStopped_{false};
    std::mutex Mutex_;
    std::vector<TMqttStatus> Statuses_;
};

// The device id where the settings name none: "<host>-<file name>" of the
// settings file ("<host>-snap" for fotello.ini), so that several cameras on
// one machine, and the window (the host name), stay apart.
std::string SnapDeviceId(const std::string& settingsPath);
