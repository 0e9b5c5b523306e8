/*
 * Checks the name with lstat, so a symbolic link is judged, and removed, as itself.
 */
#include "OutputFileRemoval.h"

#include <sys/stat.h>
#include <unistd.h>

void RemoveOutputFile(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos) return;
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) return;
    if (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)) unlink(path.c_str());
}
