/*
 * Replaces a file whole: a hidden temporary sibling from mkstemp gets the old file's mode, all the
 * bytes, an optional fsync, and is then renamed over the target. The first error wins; the
 * temporary is then unlinked and a std::system_error naming the path is thrown.
 */
#include "AtomicFile.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {
[[noreturn]] void Fail(int error, const std::string& path) {
    throw std::system_error(error, std::generic_category(), "Cannot write \"" + path + "\"");
}

// "a/b.jpg" gives "a", "/b.jpg" gives "/", and "b.jpg" gives ".".
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The mode a new file gets: the old file's when there is one, so that a web
// server that could read it still can, else 0666 less the umask.
mode_t ModeForReplacement(const std::string& path) {
    struct stat old {};
    if (stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) return old.st_mode & 07777;
    // umask can only be read by setting it, so it is set to 0 and restored at once.
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

bool WriteAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A zero-byte write would loop forever, so it is reported as EIO.
        if (written == 0) {
            errno = EIO;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}
}  // namespace

void ReplaceFileAtomically(const std::string& path, const void* data, size_t size,
                           bool syncToDisk) {
    if (path.empty() || path.back() == '/') Fail(EISDIR, path);
    const std::string folder = FolderOf(path);
    // The same folder keeps rename on one filesystem. For example, "/srv/cam.jpg" gives
    // "/srv/.cam.jpg.XXXXXX".
    std::string temporary = folder + "/." + NameOf(path) + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) Fail(errno, path);

    int error = 0;
    if (fchmod(fd, ModeForReplacement(path)) != 0) error = errno;
    if (!error && !WriteAll(fd, static_cast<const uint8_t*>(data), size)) error = errno;
    if (!error && syncToDisk && fsync(fd) != 0) error = errno;
    // close runs even after an earlier error, but its own error counts only if none came first.
    if (close(fd) != 0 && !error) error = errno;
    if (!error && rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error) {
        unlink(temporary.c_str());
        Fail(error, path);
    }
    // Syncing the folder makes the rename itself durable; failures here are ignored because the
    // new file is already in place.
    if (syncToDisk) {
        const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            fsync(dir);
            close(dir);
        }
    }
}
