/*
 * Runs one destination's uploads on a thread of its own and formats their status for display.
 * Callers hand work over under Mutex_ through PublishLatest and PublishCopy and wake the thread
 * through Changed_. Serve takes the single newest picture before any queued archive copy, uploads
 * outside the lock, then records the result and retries failures with doubling pauses. SaveJournal
 * mirrors the archive queue, together with the copy in flight, to the journal. The destructor sets
 * Stopping_ and Abort_, and Run then writes the journal one last time.
 */
#include "PublishWorker.h"

#include <algorithm>
#include <ctime>
#include <filesystem>

#include "UriMask.h"

std::string PublishStatusText(const TPublishStatus& status) {
    if (status.Dropped) return "Dropped from the publish queue: " + status.Error;
    if (!status.Ok) return "Publish failed: " + status.Error;
    const std::time_t when = std::chrono::system_clock::to_time_t(status.When);
    std::tm local{};
    // localtime_r fills the caller's own tm, so no shared static buffer is used.
    localtime_r(&when, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return std::string("Published ") + text;
}

std::string WaitingCopiesText(int waiting) {
    return std::to_string(waiting) + (waiting == 1 ? " archive copy waits" : " archive copies wait") +
           " to be published; sent at the next start";
}

TPublishWorker::TPublishWorker(TPublishTarget target, TReport report, std::unique_ptr<TPublishJournal> journal)
    : Target_(std::move(target)), Report_(std::move(report)), Journal_(std::move(journal)) {
    // Adopted copies enter the queue with no failures, ahead of anything PublishCopy adds later.
    if (Journal_)
        for (const TQueuedCopy& copy : Journal_->Adopted()) Copies_.push_back({copy.LocalPath, copy.RemoteUri, 0});
    // The thread starts last, after every member it reads has been set.
    Thread_ = std::thread([this] { Run(); });
}

TPublishWorker::~TPublishWorker() {
    {
        std::lock_guard lock(Mutex_);
        Stopping_ = true;
    }
    // Abort_ is the flag the publisher polls during an upload, which runs without the lock. join
    // then waits for Run's final journal write.
    Abort_ = true;
    Changed_.notify_all();
    Thread_.join();
}

void TPublishWorker::PublishLatest(const std::string& localPath) {
    {
        std::lock_guard lock(Mutex_);
        // Replaces any waiting newest picture, including one being retried, with a job whose
        // Failures is 0. Serve's retry pause watches for that zero to end early.
        Latest_ = TJob{localPath, {}, 0};
    }
    Changed_.notify_all();
}

void TPublishWorker::PublishCopy(const std::string& localPath, const std::string& remoteUri) {
    {
        std::lock_guard lock(Mutex_);
        // Archive names count seconds: a copy written again within its second
        // is still waiting, and goes once with its newest bytes.
        const bool waiting = std::any_of(Copies_.begin(), Copies_.end(), [&](const TJob& job) {
            return job.LocalPath == localPath && job.RemoteUri == remoteUri;
        });
        if (waiting) return;
        Copies_.push_back({localPath, remoteUri, 0});
        JournalChanged_ = true;
    }
    Changed_.notify_all();
}

bool TPublishWorker::WaitIdle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(Mutex_);
    // Busy_ covers a job already taken out of Latest_ or Copies_ while it uploads. Serve notifies
    // after each attempt so this predicate is checked again.
    return Changed_.wait_for(lock, timeout, [this] { return !Busy_ && !Latest_ && Copies_.empty(); });
}

TPublishStatus TPublishWorker::LastStatus() const {
    std::lock_guard lock(Mutex_);
    return Last_;
}

int TPublishWorker::Attempts() const {
    std::lock_guard lock(Mutex_);
    return Attempts_;
}

int TPublishWorker::WaitingCopies() const {
    std::lock_guard lock(Mutex_);
    // The copy in flight has left Copies_, so it is counted separately.
    return static_cast<int>(Copies_.size()) + (CopyInFlight_ ? 1 : 0);
}

bool TPublishWorker::JournalWaits() const {
    // Called with Mutex_ held. Example: with 600 copies and the last write 300 ms ago, the write
    // waits another 700 ms. With 500 or fewer copies it is written at once.
    return Journal_ && JournalChanged_ && Copies_.size() + (CopyInFlight_ ? 1 : 0) > kShortJournal &&
           std::chrono::steady_clock::now() < JournalWritten_ + kJournalPause;
}

void TPublishWorker::SaveJournal(std::unique_lock<std::mutex>& lock, bool now) {
    if (!Journal_ || !JournalChanged_ || (!now && JournalWaits())) return;
    std::vector<TQueuedCopy> copies;
    // The copy in flight is listed first, so a stop during its upload keeps it at the head of the
    // list.
    if (CopyInFlight_) copies.push_back({CopyInFlight_->LocalPath, CopyInFlight_->RemoteUri});
    for (const TJob& job : Copies_) copies.push_back({job.LocalPath, job.RemoteUri});
    // Cleared before unlocking: a change made while the file is being written sets it again and
    // gets a write of its own.
    JournalChanged_ = false;
    JournalWritten_ = std::chrono::steady_clock::now();
    lock.unlock();
    const std::string error = Journal_->Write(copies);
    // Said once, not on every change.
    if (!error.empty() && error != JournalError_ && Report_)
        Report_({false, error, Journal_->Path(), std::chrono::system_clock::now()});
    lock.lock();
    JournalError_ = error;
}

void TPublishWorker::Run() {
    std::unique_lock lock(Mutex_);
    Serve(lock);
    // SaveJournal expects the lock held, since it releases it around the write.
    if (!lock.owns_lock()) lock.lock();
    // What is still waiting stays for the next start.
    SaveJournal(lock, true);
}

void TPublishWorker::Serve(std::unique_lock<std::mutex>& lock) {
    TRemotePublisher publisher(Target_);
    publisher.SetAbortFlag(&Abort_);
    std::chrono::milliseconds pause{0};
    // Stopping_ counts as work, so a stop wakes either wait.
    const auto hasWork = [this] { return Stopping_ || Latest_ || !Copies_.empty(); };
    while (true) {
        SaveJournal(lock, false);
        // While a long journal is in its pause, the wait ends when the pause does, so a pending
        // write happens even if no new work arrives.
        if (JournalWaits())
            Changed_.wait_until(lock, JournalWritten_ + kJournalPause, hasWork);
        else
            Changed_.wait(lock, hasWork);
        if (Stopping_) return;
        if (!Latest_ && Copies_.empty()) continue;  // only the journal was due
        // The newest picture goes before archive copies: the web page shows it.
        const bool latest = Latest_.has_value();
        TJob job = latest ? *Latest_ : Copies_.front();
        if (latest) {
            Latest_.reset();
        } else {
            Copies_.pop_front();
            // It is kept as CopyInFlight_ so the journal still lists it while it is out of
            // Copies_.
            CopyInFlight_ = job;
        }
        Busy_ = true;
        lock.unlock();

        // A copy whose file is gone (the storage budget removed it while it
        // waited, or it was deleted) can never arrive: it leaves the queue, said aloud.
        std::error_code missing;
        // Only archive copies are checked. A missing newest picture fails in PublishFile and is
        // retried.
        if (!latest && !std::filesystem::exists(job.LocalPath, missing)) {
            const TPublishStatus dropped{false, job.LocalPath + " no longer exists",
                                         MaskUriPassword(job.RemoteUri), std::chrono::system_clock::now(), true};
            if (Report_) Report_(dropped);
            lock.lock();
            Busy_ = false;
            CopyInFlight_.reset();
            JournalChanged_ = true;
            Changed_.notify_all();
            continue;
        }

        const TPublishResult result = publisher.PublishFile(job.LocalPath, job.RemoteUri);
        // An aborted job is neither requeued nor reported. For a copy, CopyInFlight_ stays set, so
        // Run's final journal write keeps it.
        if (Abort_) {
            lock.lock();
            return;
        }
        // An empty RemoteUri means the target's own URI.
        TPublishStatus status{result.Ok, result.Error,
                              MaskUriPassword(job.RemoteUri.empty() ? Target_.Uri : job.RemoteUri),
                              std::chrono::system_clock::now()};
        if (Report_) Report_(status);

        lock.lock();
        Busy_ = false;
        CopyInFlight_.reset();
        Last_ = status;
        ++Attempts_;
        if (result.Ok) {
            pause = std::chrono::milliseconds{0};
            if (!latest) JournalChanged_ = true;
        } else {
            ++job.Failures;
            // Tried again unless something newer took its place. A copy that
            // keeps failing lets the others go first, and is tried again after them.
            if (latest && !Latest_) Latest_ = job;
            // Example: failures 1 to 7 put the copy back at the front. The eighth sends it to the
            // back with its count reset to 0.
            if (!latest && job.Failures < kCopyAttempts) Copies_.push_front(job);
            if (!latest && job.Failures >= kCopyAttempts) Copies_.push_back({job.LocalPath, job.RemoteUri, 0});
            // The pauses run 500 ms, 1 s, 2 s, and so on, capped at 30 s. A success resets the
            // pause to 0.
            pause = pause.count() == 0 ? kFirstRetry : std::min(pause * 2, kLongestRetry);
            // A newer picture, or stopping, ends the pause early.
            const bool retryingLatest = latest && Latest_ && Latest_->Failures > 0;
            // This lets WaitIdle callers see Busy_ false before the pause starts.
            Changed_.notify_all();
            Changed_.wait_for(lock, pause, [&] {
                return Stopping_ || (retryingLatest && Latest_ && Latest_->Failures == 0);
            });
        }
        Changed_.notify_all();
    }
}
