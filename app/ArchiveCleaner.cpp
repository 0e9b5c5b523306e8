/*
 * Runs one archive clean-up at a time on Qt's global thread pool and brings its result back to the
 * cleaner's own thread as cleanupDone. The worker holds only the shared TShared: the stop flag it
 * polls between deletions, and the receiver pointer that the destructor clears under the lock.
 * Busy_ and Waiting_ form a queue of one on the owning thread.
 */
#include "ArchiveCleaner.h"

#include <QMetaObject>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <mutex>

// The mutex makes "is the cleaner still there?" and posting the result one
// step, so the cleaner cannot be destroyed between the two.
struct TArchiveCleaner::TShared {
    std::atomic<bool> Stop{false};
    std::mutex Lock;
    TArchiveCleaner* Receiver = nullptr;
};

TArchiveCleaner::TArchiveCleaner(QObject* parent)
    : QObject(parent), Shared_(std::make_shared<TShared>()) {
    Shared_->Receiver = this;
}

TArchiveCleaner::~TArchiveCleaner() {
    std::lock_guard<std::mutex> guard(Shared_->Lock);
    Shared_->Receiver = nullptr;
    Shared_->Stop = true;
}

void TArchiveCleaner::Request(TCleanupRequest request) {
    if (!request.Budget.Active()) return;
    if (Busy_)
        Waiting_ = std::move(request);
    else
        Start(std::move(request));
}

void TArchiveCleaner::Start(TCleanupRequest request) {
    Busy_ = true;
    // The task holds its own copy of TShared, so that state stays alive even if the cleaner is
    // destroyed first.
    std::shared_ptr<TShared> shared = Shared_;
    QThread* home = thread();
    QThreadPool::globalInstance()->start([shared, home, request = std::move(request)] {
        const TCleanupResult result =
            CleanArchiveFolder(request.Folder, request.Budget, request.Now, request.Keep,
                               [&shared] { return shared->Stop.load(); });
        const bool offThread = QThread::currentThread() != home;
        std::lock_guard<std::mutex> guard(shared->Lock);
        TArchiveCleaner* receiver = shared->Receiver;
        if (receiver == nullptr) return;
        QMetaObject::invokeMethod(
            receiver, [receiver, result, offThread] { receiver->Finished(result, offThread); },
            Qt::QueuedConnection);
    });
}

void TArchiveCleaner::Finished(const TCleanupResult& result, bool offThread) {
    Busy_ = false;
    LastRanOffThread_ = offThread;
    emit cleanupDone(result);
    // A slot of cleanupDone may already have called Request and started a run. In that case the
    // waiting request stays for the next Finished.
    if (Waiting_ && !Busy_) {
        TCleanupRequest next = std::move(*Waiting_);
        Waiting_.reset();
        Start(std::move(next));
    }
}
