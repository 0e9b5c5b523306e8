#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <optional>
#include <mutex>
#include <string>
#include <thread>

#include "RemotePublisher.h"

struct TPublishStatus {
    bool Ok = false;
    std::string Error;
    std::string RemoteUri;  // for showing: any password masked
    std::chrono::system_clock::time_point When;
};

// "Published 14:02:05" or "Publish failed: why", in local time.
std::string PublishStatusText(const TPublishStatus& status);

// Publishes one destination's files on a thread of its own, so the snapshot
// cycle never waits for the network. At most one newest picture waits: a
// newer one replaces it. A failed upload is tried again with growing pauses
// until it succeeds or a newer picture takes its place. The connection is
// kept between uploads.
class TPublishWorker {
public:
    // `report` runs on the worker's thread after every attempt.
    using TReport = std::function<void(const TPublishStatus&)>;
    TPublishWorker(TPublishTarget target, TReport report);
    // Ends the upload in flight at once (within a second); what still waits is dropped.
    ~TPublishWorker();
    TPublishWorker(const TPublishWorker&) = delete;
    TPublishWorker& operator=(const TPublishWorker&) = delete;

    const TPublishTarget& Target() const { return Target_; }

    // The local output file was written again: publish it to the target.
    void PublishLatest(const std::string& localPath);
    // A file that must arrive as well (an archive copy), queued behind the others.
    void PublishCopy(const std::string& localPath, const std::string& remoteUri);

    // Waits until nothing waits or is in flight; false when `timeout` passed first.
    bool WaitIdle(std::chrono::milliseconds timeout);
    TPublishStatus LastStatus() const;
    // Uploads done so far (successful or not).
    int Attempts() const;

    // First pause after a failure; it doubles up to the longest.
    static constexpr std::chrono::milliseconds kFirstRetry{500};
    static constexpr std::chrono::milliseconds kLongestRetry{30000};
    static constexpr int kCopyAttempts = 8;

private:
    struct TJob {
        std::string LocalPath;
        std::string RemoteUri;  // empty: the target
        int Failures = 0;
    };
    void Run();

    TPublishTarget Target_;
    TReport Report_;
    mutable std::mutex Mutex_;
    std::condition_variable Changed_;
    std::optional<TJob> Latest_;
    std::deque<TJob> Copies_;
    bool Busy_ = false;
    bool Stopping_ = false;
    std::atomic<bool> Abort_{false};
    TPublishStatus Last_;
    int Attempts_ = 0;
    std::thread Thread_;
};
