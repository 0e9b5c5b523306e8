#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <mutex>
#include <string>
#include <thread>

#include "PublishJournal.h"
#include "RemotePublisher.h"

struct TPublishStatus {
    bool Ok = false;
    std::string Error;
    std::string RemoteUri;  // for showing: any password masked
    std::chrono::system_clock::time_point When;
    // Not an upload's result: an archive copy whose local file is gone left
    // the queue unsent (Error names the file).
    bool Dropped = false;
};

// "Published 14:02:05" or "Publish failed: why", in local time.
std::string PublishStatusText(const TPublishStatus& status);
// What a program says at its end when archive copies still wait.
std::string WaitingCopiesText(int waiting);

// Publishes one destination's files on a thread of its own, so the snapshot
// cycle never waits for the network. At most one newest picture waits: a
// newer one replaces it. A failed upload is tried again with growing pauses
// until it succeeds or a newer picture takes its place. The connection is
// kept between uploads. Archive copies are tried until they arrive; with a
// journal, those still waiting are kept on disk and sent by the next
// publisher of the destination, and the journal's copies of earlier runs
// are sent first.
class TPublishWorker {
public:
    // `report` runs on the worker's thread after every attempt.
    using TReport = std::function<void(const TPublishStatus&)>;
    TPublishWorker(TPublishTarget target, TReport report, std::unique_ptr<TPublishJournal> journal = nullptr);
    // Ends the upload in flight at once (within a second); what still waits
    // is dropped, or stays in the journal.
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
    // Archive copies queued or in flight.
    int WaitingCopies() const;

    // First pause after a failure; it doubles up to the longest.
    static constexpr std::chrono::milliseconds kFirstRetry{500};
    static constexpr std::chrono::milliseconds kLongestRetry{30000};
    // Failures after which a copy lets the others go first.
    static constexpr int kCopyAttempts = 8;
    // A long journal is written at most this often; a short one on every change.
    static constexpr std::chrono::milliseconds kJournalPause{1000};
    static constexpr size_t kShortJournal = 500;

private:
    struct TJob {
        std::string LocalPath;
        std::string RemoteUri;  // empty: the target
        int Failures = 0;
    };
    void Run();
    void Serve(std::unique_lock<std::mutex>& lock);
    // Writes the journal when it changed (and, for a long one, its pause is
    // over, unless `now`); unlocks `lock` meanwhile.
    void SaveJournal(std::unique_lock<std::mutex>& lock, bool now);
    bool JournalWaits() const;

    TPublishTarget Target_;
    TReport Report_;
    mutable std::mutex Mutex_;
    std::condition_variable Changed_;
    std::optional<TJob> Latest_;
    std::deque<TJob> Copies_;
    std::optional<TJob> CopyInFlight_;
    std::unique_ptr<TPublishJournal> Journal_;
    bool JournalChanged_ = false;
    std::string JournalError_;  // the last write's failure, shown once
    std::chrono::steady_clock::time_point JournalWritten_;
    bool Busy_ = false;
    bool Stopping_ = false;
    std::atomic<bool> Abort_{false};
    TPublishStatus Last_;
    int Attempts_ = 0;
    std::thread Thread_;
};
