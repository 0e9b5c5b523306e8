#include "PublishWorker.h"

#include <ctime>

#include "UriMask.h"

std::string PublishStatusText(const TPublishStatus& status) {
    if (!status.Ok) return "Publish failed: " + status.Error;
    const std::time_t when = std::chrono::system_clock::to_time_t(status.When);
    std::tm local{};
    localtime_r(&when, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return std::string("Published ") + text;
}

TPublishWorker::TPublishWorker(TPublishTarget target, TReport report)
    : Target_(std::move(target)), Report_(std::move(report)) {
    Thread_ = std::thread([this] { Run(); });
}

TPublishWorker::~TPublishWorker() {
    {
        std::lock_guard lock(Mutex_);
        Stopping_ = true;
    }
    Abort_ = true;
    Changed_.notify_all();
    Thread_.join();
}

void TPublishWorker::PublishLatest(const std::string& localPath) {
    {
        std::lock_guard lock(Mutex_);
        Latest_ = TJob{localPath, {}, 0};
    }
    Changed_.notify_all();
}

void TPublishWorker::PublishCopy(const std::string& localPath, const std::string& remoteUri) {
    {
        std::lock_guard lock(Mutex_);
        Copies_.push_back({localPath, remoteUri, 0});
    }
    Changed_.notify_all();
}

bool TPublishWorker::WaitIdle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(Mutex_);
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

void TPublishWorker::Run() {
    TRemotePublisher publisher(Target_);
    publisher.SetAbortFlag(&Abort_);
    std::unique_lock lock(Mutex_);
    std::chrono::milliseconds pause{0};
    while (true) {
        Changed_.wait(lock, [this] { return Stopping_ || Latest_ || !Copies_.empty(); });
        if (Stopping_) return;
        // The newest picture goes before archive copies: the web page shows it.
        const bool latest = Latest_.has_value();
        TJob job = latest ? *Latest_ : Copies_.front();
        if (latest)
            Latest_.reset();
        else
            Copies_.pop_front();
        Busy_ = true;
        lock.unlock();

        const TPublishResult result = publisher.PublishFile(job.LocalPath, job.RemoteUri);
        if (Abort_) return;
        TPublishStatus status{result.Ok, result.Error,
                              MaskUriPassword(job.RemoteUri.empty() ? Target_.Uri : job.RemoteUri),
                              std::chrono::system_clock::now()};
        if (Report_) Report_(status);

        lock.lock();
        Busy_ = false;
        Last_ = status;
        ++Attempts_;
        if (result.Ok) {
            pause = std::chrono::milliseconds{0};
        } else {
            ++job.Failures;
            // Tried again unless something newer took its place.
            if (latest && !Latest_) Latest_ = job;
            if (!latest && job.Failures < kCopyAttempts) Copies_.push_front(job);
            pause = pause.count() == 0 ? kFirstRetry : std::min(pause * 2, kLongestRetry);
            // A newer picture, or stopping, ends the pause early.
            const bool retryingLatest = latest && Latest_ && Latest_->Failures > 0;
            Changed_.notify_all();
            Changed_.wait_for(lock, pause, [&] {
                return Stopping_ || (retryingLatest && Latest_ && Latest_->Failures == 0);
            });
        }
        Changed_.notify_all();
    }
}
