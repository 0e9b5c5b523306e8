#include "FolderSizeWatcher.h"

#include <QMetaObject>
#include <QThreadPool>
#include <atomic>
#include <mutex>

#include "FolderSize.h"

// What the walks share with the watcher. The mutex makes "is the watcher
// still there?" and posting the result one step, so the watcher cannot be
// destroyed between the two.
struct TFolderSizeWatcher::TShared {
    std::atomic<uint64_t> Newest{0};
    std::mutex Lock;
    TFolderSizeWatcher* Receiver = nullptr;  // null once the watcher is gone
};

TFolderSizeWatcher::TFolderSizeWatcher(QObject* parent)
    : QObject(parent), Shared_(std::make_shared<TShared>()) {
    Shared_->Receiver = this;
}

TFolderSizeWatcher::~TFolderSizeWatcher() {
    std::lock_guard<std::mutex> guard(Shared_->Lock);
    Shared_->Receiver = nullptr;
    Shared_->Newest = ~uint64_t{0};  // stops any walk still running
}

void TFolderSizeWatcher::Request(const std::string& path) {
    const uint64_t generation = ++Generation_;
    Shared_->Newest = generation;
    Busy_ = true;
    std::shared_ptr<TShared> shared = Shared_;
    QThreadPool::globalInstance()->start([shared, generation, path] {
        const auto superseded = [&] { return shared->Newest != generation; };
        const int64_t bytes = FolderSize(path, superseded);
        std::lock_guard<std::mutex> guard(shared->Lock);
        if (shared->Receiver == nullptr || superseded()) return;
        TFolderSizeWatcher* receiver = shared->Receiver;
        // Queued: runs on the watcher's thread; dropped if the watcher is
        // destroyed before it runs.
        QMetaObject::invokeMethod(
            receiver, [receiver, generation, bytes] { receiver->Deliver(generation, bytes); },
            Qt::QueuedConnection);
    });
}

void TFolderSizeWatcher::Cancel() {
    Shared_->Newest = ++Generation_;
    Busy_ = false;
}

void TFolderSizeWatcher::Deliver(uint64_t generation, int64_t bytes) {
    if (generation != Generation_) return;
    Busy_ = false;
    emit folderSizeReady(bytes);
}
