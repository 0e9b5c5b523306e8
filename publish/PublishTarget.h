#pragma once

#include <optional>
#include <string>

enum class TPublishProtocol { Sftp, Ftp, Ftps, Http, S3 };

// Where one camera's pictures go and how to log in there.
struct TPublishTarget {
    // The remote file: sftp://host/path/cam1.jpg, ftp://…, ftps://… (FTP with
    // TLS required), http(s)://… (PUT and WebDAV MOVE) or s3://bucket/key.
    std::string Uri;
    std::string User;           // S3: the access key id
    std::string Secret;         // password, key passphrase or S3 secret key; never stored in settings
    std::string KeyFile;        // SFTP private key; empty: password login
    std::string KnownHosts;     // SFTP host keys; empty: ~/.ssh/known_hosts
    std::string CaFile;         // TLS certificate authorities; empty: the system's
    std::string Endpoint;       // S3: http(s)://host[:port]
    std::string Region;         // S3: signing region
    bool VerifyServer = true;   // false skips TLS certificate and SSH host key checks
    long long MaxSendBytesPerSecond = 0;  // 0: no limit

    bool operator==(const TPublishTarget&) const = default;
};

// The parts of a destination URI.
struct TRemoteLocation {
    TPublishProtocol Protocol;
    std::string Folder;  // URL of the folder with a trailing '/' (S3: endpoint/bucket/ + key folder)
    std::string Name;    // file name, percent-encoded as in the URI
};

// Splits a destination URI; nothing and `error` set when it is not one.
std::optional<TRemoteLocation> ParseRemoteLocation(const TPublishTarget& target, std::string* error);

// A remote folder URI (with or without trailing '/') and a file name: the file's URI.
std::string RemoteFileUri(const std::string& folderUri, const std::string& name);
