#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PublishTarget.h"

// What one SFTP step did.
struct TSftpResult {
    bool Ok = true;
    std::string Error;      // for the user; never holds the secret
    bool Lost = false;      // the connection broke (a kept one may have died with the server)
    bool CutOff = false;    // an upload ended midway, and the server may well take a request now
    bool TimedOut = false;  // the server stopped answering
    bool DiskFull = false;
    bool Missing = false;  // no such file or folder
};

// Where an sftp:// URI points: sftp://[user@]host[:port]/path, where
// "/~/path" is relative to the login folder.
struct TSftpAddress {
    std::string Host;
    int Port = 22;
    std::string User;  // from the URI; the target's user goes first
    std::string Path;  // decoded
};
bool ParseSftpUri(const std::string& uri, TSftpAddress& address);

// One SSH connection with its SFTP channel, through libssh, kept between
// uploads. Host keys are checked against the known-hosts file only; a
// server that stops answering ends a step after kStallSeconds without
// progress, and the abort flag ends a step within a tenth of a second.
class TSftpSession {
  public:
    static constexpr int kConnectSeconds = 20;
    static constexpr int kStallSeconds = 30;

    TSftpSession();
    ~TSftpSession();
    TSftpSession(const TSftpSession&) = delete;
    TSftpSession& operator=(const TSftpSession&) = delete;

    void SetAbortFlag(const std::atomic<bool>* abort) { Abort_ = abort; }

    // Connects and logs in, unless a connection to that server and user is
    // open already (or `fresh` asks for a new one).
    TSftpResult Open(const TPublishTarget& target, const TSftpAddress& address, bool fresh);
    void Close();

    // Creates `folder` and the folders above it that are missing.
    TSftpResult MakeFolders(const std::string& folder);
    // Writes `bytes` to a new file `path`, telling `sent` the bytes sent so
    // far; at most `bytesPerSecond` (0: no limit).
    TSftpResult Upload(const std::string& path, const std::vector<char>& bytes,
                       long long bytesPerSecond, const std::function<void(long long)>& sent);
    // Gives `from` the name `to`, replacing the file there in one step where
    // the server offers posix-rename@openssh.com; otherwise `to` is removed
    // first (the SFTP rename of version 3 only takes a free name).
    TSftpResult Replace(const std::string& from, const std::string& to);
    TSftpResult Remove(const std::string& path);
    TSftpResult List(const std::string& folder, std::vector<std::string>& names);

    // Whether the open connection replaces files in one step.
    bool ReplacesAtomically() const { return PosixRename_; }

  private:
    struct TConnection;
    class TStallWatch;
    TSftpResult Failed(const std::string& what);
    TSftpResult Connect(const TPublishTarget& target, const TSftpAddress& address);

    std::unique_ptr<TConnection> Connection_;
    std::string ConnectedTo_;  // user@host:port of the open connection
    const std::atomic<bool>* Abort_ = nullptr;
    TStallWatch* Watch_ = nullptr;  // of the step under way
    bool PosixRename_ = false;
};
