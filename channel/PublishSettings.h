#pragma once

#include <string>

// Where a camera's pictures are published besides its output file. The secret
// (password, key passphrase or S3 secret key) is not here: the window keeps it
// in the desktop's secret store, fotello-snap reads it from SecretFile.
struct TPublishSettings {
    std::string Destination;   // remote file URI; empty: nothing is published
    std::string User;          // S3: the access key id
    std::string KeyFile;       // SFTP private key; empty: password login
    std::string KnownHosts;    // SFTP host keys; empty: ~/.ssh/known_hosts
    std::string CaFile;        // TLS authorities; empty: the system's
    std::string Endpoint;      // S3 only
    std::string Region;        // S3 only
    bool SkipVerification = false;  // no TLS certificate or SSH host key check
    bool Archive = false;           // archive copies go to ArchiveFolder too
    std::string ArchiveFolder;      // remote folder URI
    std::string SecretFile;         // fotello-snap: file with the secret, mode 0600
};
