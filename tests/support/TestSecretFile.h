#pragma once

#include <sys/stat.h>

#include <string>

#include "TempFolder.h"

// A secret file as fotello-snap takes it: the secret on one line, readable by
// its owner only unless `mode` says otherwise.
inline std::string WriteSecretFile(const TTempFolder& folder, const std::string& name,
                                   const std::string& secret, mode_t mode = 0600) {
    const std::string path = folder.Path(name);
    WriteBytes(path, secret + "\n");
    chmod(path.c_str(), mode);
    return path;
}
