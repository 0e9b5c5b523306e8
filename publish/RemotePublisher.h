#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "PublishTarget.h"

struct TPublishResult {
    bool Ok = false;
    std::string Error;  // why it failed, in words for the user; never holds the secret
};

// Puts files on one remote server. A remote file is never seen half written:
// the bytes go to a temporary name in the same remote folder, which is then
// renamed over the target (SFTP posix-rename, FTP RNFR/RNTO, WebDAV MOVE with
// Overwrite); an S3 PUT replaces an object whole by itself. An SFTP server
// without posix-rename@openssh.com has the old file removed just before the
// rename, so that a reader may miss the file for that moment. The connection is
// kept between calls where the protocol allows. Not thread-safe: one thread
// at a time.
class TRemotePublisher {
public:
    explicit TRemotePublisher(TPublishTarget target);
    ~TRemotePublisher();
    TRemotePublisher(const TRemotePublisher&) = delete;
    TRemotePublisher& operator=(const TRemotePublisher&) = delete;

    const TPublishTarget& Target() const { return Target_; }

    // Puts `bytes` at `remoteUri` (empty: the target's URI).
    TPublishResult Publish(const std::vector<char>& bytes, const std::string& remoteUri = {});
    // Reads the local file whole first; a missing local file is an error, not an empty upload.
    TPublishResult PublishFile(const std::string& localPath, const std::string& remoteUri = {});
    TPublishResult Remove(const std::string& remoteUri);
    // Puts a small file beside the target and removes it again.
    TPublishResult Try();

    // Told the bytes sent so far during an upload (tests stop servers mid-upload).
    void SetProgressObserver(std::function<void(long long sent)> observer) { Progress_.Observer = std::move(observer); }
    // While *abort holds, a request in progress ends at once (as a failure).
    void SetAbortFlag(const std::atomic<bool>* abort) { Progress_.Abort = abort; }

    struct TProgress {
        std::function<void(long long)> Observer;
        const std::atomic<bool>* Abort = nullptr;
    };

private:
    struct TCurl;
    // SFTP goes through libssh where it can be loaded (RemotePublisherSftp.cpp):
    // libcurl's SFTP cannot replace a file on OpenSSH in one step.
    static bool UsesSftpSession(const TPublishTarget& target);
    TPublishResult SftpPublishOnce(const std::vector<char>& bytes, const TPublishTarget& target,
                                   bool ofTarget);
    TPublishResult SftpRemoveOnce(const TPublishTarget& target);
    bool SftpRemoveOwnTemporaries(const TPublishTarget& target, const std::string& folder,
                                  const std::string& name);
    TPublishResult Run(const std::function<TPublishResult()>& attempt);
    TPublishResult PublishOnce(const std::vector<char>& bytes, const std::string& remoteUri);
    TPublishResult RemoveOnce(const std::string& remoteUri);
    // Where `target` points, or (empty) why no request can go there: an
    // unusable URI, or no libcurl to send it with.
    std::optional<TRemoteLocation> Locate(const TPublishTarget& target, std::string& error);
    // Removes the temporaries that earlier uploads of the file `name` (decoded)
    // left in its folder, this program's name pattern only. False when the
    // folder could not be listed or cleared.
    bool RemoveOwnTemporaries(const TPublishTarget& target, const TRemoteLocation& location,
                              const std::string& name);

    TPublishTarget Target_;
    std::unique_ptr<TCurl> Curl_;
    std::unique_ptr<class TSftpSession> Sftp_;
    bool SftpLost_ = false;  // the last SFTP failure was a broken connection
    TProgress Progress_;
    bool FreshConnection_ = false;
    bool Connected_ = false;
    int LastCode_ = 0;  // libcurl's code of the last perform
    std::set<std::string> Untidy_;  // remote files whose failed uploads may have left temporaries
    bool TargetTidied_ = false;     // the target's temporaries of earlier runs were looked for
};
