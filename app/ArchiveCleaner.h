#pragma once

#include <QObject>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "StorageBudget.h"

// What one clean-up of the archive folder works with.
struct TCleanupRequest {
    std::string Folder;
    TStorageBudget Budget;
    TLocalTime Now;
    std::vector<std::string> Keep;  // output and alternative files
};

// Runs the archive's clean-up off the user-interface thread, one at a time:
// a request made while one runs waits for it (only the newest waiting
// request is kept), so two walks never delete in the same folder at once.
// Destroying the cleaner stops a running clean-up between two deletions;
// it then reports nowhere.
class TArchiveCleaner : public QObject {
    Q_OBJECT
public:
    explicit TArchiveCleaner(QObject* parent = nullptr);
    ~TArchiveCleaner() override;

    void Request(TCleanupRequest request);
    bool Busy() const { return Busy_; }
    // Whether the last finished clean-up ran on a thread other than this
    // object's.
    bool LastRanOffThread() const { return LastRanOffThread_; }

signals:
    // On the cleaner's thread, after each clean-up.
    void cleanupDone(const TCleanupResult& result);

private:
    struct TShared;
    void Start(TCleanupRequest request);
    void Finished(const TCleanupResult& result, bool offThread);

    std::shared_ptr<TShared> Shared_;
    std::optional<TCleanupRequest> Waiting_;
    bool Busy_ = false;
    bool LastRanOffThread_ = false;
};
