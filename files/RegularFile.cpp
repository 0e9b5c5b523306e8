/*
 * Returns a read descriptor only when fstat on the opened descriptor shows a regular file.
 * Otherwise it closes the descriptor and fills `error` with the path and the reason.
 */
#include "RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
const char* KindOf(mode_t mode) {
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISDIR(mode)) return "a folder";
    return "a special file";
}
}  // namespace

int OpenRegularFile(const std::string& path, std::string& error) {
    // O_NONBLOCK keeps the open from waiting on a named pipe with no writer, and O_NOCTTY keeps a
    // terminal from becoming the controlling one.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        error = "Cannot open \"" + path + "\": " + std::strerror(errno);
        return -1;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        error = "Cannot read \"" + path + "\": " + std::strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
        error = "\"" + path + "\" is " + KindOf(info.st_mode) + ", not a regular file";
    } else {
        return fd;
    }
    close(fd);
    return -1;
}
