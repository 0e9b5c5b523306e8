#pragma once

#include <memory>
#include <string>
#include <vector>

// One archive copy that still has to go to the server.
struct TQueuedCopy {
    std::string LocalPath;
    std::string RemoteUri;
    bool operator==(const TQueuedCopy&) const = default;
};

// The archive copies a publisher still has to send, kept on disk so that a
// stop, a crash or a power cut during an outage loses none: the next start of
// either program sends them.
//
// Each running publisher holds a slot of its destination's key: the lock file
// "publish-KEY-N.lock", held locked while it runs, and the list
// "publish-KEY-N.queue", replaced whole on every change. Two programs or two
// cameras therefore never write the same list. A list whose lock nobody holds
// was left by a publisher that ended: the next one of that key takes its
// copies over.
class TPublishJournal {
  public:
    // Takes a free slot of `key` in `folder` (made, for the user only, when
    // missing) and takes over the lists that ended publishers left; null,
    // with `error` set, when the folder cannot hold a journal.
    static std::unique_ptr<TPublishJournal> Open(const std::string& folder, const std::string& key,
                                                 std::string* error);
    ~TPublishJournal();
    TPublishJournal(const TPublishJournal&) = delete;
    TPublishJournal& operator=(const TPublishJournal&) = delete;

    // What earlier runs left to send, oldest first, each copy once.
    const std::vector<TQueuedCopy>& Adopted() const { return Adopted_; }
    // Replaces the list with `copies`; with none, the list goes. Empty, or why it failed.
    std::string Write(const std::vector<TQueuedCopy>& copies);
    const std::string& Path() const { return Path_; }

  private:
    TPublishJournal(std::string path, int lockFd) : Path_(std::move(path)), LockFd_(lockFd) {}
    std::string Path_;
    int LockFd_;
    std::vector<TQueuedCopy> Adopted_;
};

// Where the journals live: $XDG_STATE_HOME/fotello, by default ~/.local/state/fotello.
std::string PublishStateFolder();

// A file-name-safe key for a destination: the remote archive folder and the user.
std::string PublishJournalKey(const std::string& archiveFolderUri, const std::string& user);
