#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>

// Sums a folder's size off the user-interface thread, so that a big tree
// never freezes the window. Only the newest request is answered: a newer
// request (or Cancel) supersedes the ones before it, whose walks stop early
// and whose results are dropped. The watcher may be destroyed while a walk
// runs; the walk then stops and reports nowhere.
class TFolderSizeWatcher : public QObject {
    Q_OBJECT
public:
    explicit TFolderSizeWatcher(QObject* parent = nullptr);
    ~TFolderSizeWatcher() override;

    void Request(const std::string& folder);  // the folder's bytes
    void Cancel();
    bool Busy() const { return Busy_; }

signals:
    // The total of the newest request, on the thread the watcher lives in.
    void folderSizeReady(qint64 bytes);

private:
    struct TShared;
    void Deliver(uint64_t generation, int64_t bytes);

    std::shared_ptr<TShared> Shared_;
    uint64_t Generation_ = 0;
    bool Busy_ = false;
};
