/*
 * Splits paths on their last slash and resolves symbolic links in the last component by repeated
 * lstat and readlink.
 */
#include "FileTarget.h"

#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

std::string FolderPart(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    // "pic" gives ".", "/pic" gives "/", and "a/b/pic" gives "a/b".
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string NamePart(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FinalTarget(const std::string& path, std::error_code& error) {
    error.clear();
    std::string target = path;
    for (int links = 0;; ++links) {
        struct stat info {};
        if (lstat(target.c_str(), &info) != 0) {
            // ENOENT sets no error: a missing name is where a new file goes.
            if (errno != ENOENT) error.assign(errno, std::generic_category());
            return target;  // a new file, or the error says why not
        }
        if (!S_ISLNK(info.st_mode)) return target;
        // Up to 40 links are followed; a 41st is refused.
        if (links == 40) {
            error.assign(ELOOP, std::generic_category());
            return target;
        }
        char buffer[PATH_MAX];
        const ssize_t length = readlink(target.c_str(), buffer, sizeof buffer);
        // A length that fills the buffer may be cut short, so it counts as too long.
        if (length < 0 || static_cast<size_t>(length) >= sizeof buffer) {
            error.assign(length < 0 ? errno : ENAMETOOLONG, std::generic_category());
            return target;
        }
        const std::string link(buffer, static_cast<size_t>(length));
        // For example, "out/pic" linking to "../share/pic" becomes "out/../share/pic".
        target = link.front() == '/' ? link : FolderPart(target) + "/" + link;
    }
}
