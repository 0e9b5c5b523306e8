#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "PublishSettings.h"
#include "PublishWorker.h"

// Publishing follows the camera's own output file: a run that writes
// another file (--output) publishes only when asked to (--publish), so a
// trial run never replaces the live picture on the web.
bool PublishesOutput(const std::string& cameraOutput, const std::optional<std::string>& outputOption,
                     bool asked);

// fotello-snap's publishing: the camera's written pictures go to its
// destination on a worker thread, and each result is printed.
class TSnapPublishing {
public:
    // Nothing is published when the camera has no destination. False, with
    // `error` set, when the secret file is missing or others may read it.
    bool Start(const TPublishSettings& settings, std::string* error);
    bool Active() const { return Worker_ != nullptr; }

    void OutputWritten(const std::string& path);
    void ArchiveWritten(const std::string& path);
    // Prints the results that arrived so far; returns the newest one's
    // text, empty when none came.
    std::string PrintReports(std::ostream& out, std::ostream& err);
    // Waits until the last picture is published or has failed once after it
    // was asked for, prints what is left; false when the last result failed.
    bool Finish(std::ostream& out, std::ostream& err);

private:
    TPublishSettings Settings_;
    std::mutex Mutex_;
    std::vector<TPublishStatus> Reports_;
    std::chrono::system_clock::time_point LastAsked_;
    std::unique_ptr<TPublishWorker> Worker_;
    std::string JournalPath_;
};
