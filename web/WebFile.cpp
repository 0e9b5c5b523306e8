/*
 * Opens the file once and makes every check on that descriptor, so the type check, the size check
 * and the read all concern the same file. Each failure closes the descriptor and reports through
 * `error`.
 */
#include "WebFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

std::optional<std::string> ReadServerFile(const std::string& path, size_t longest,
                                          std::string* error) {
    const auto fail = [&](const std::string& why) -> std::optional<std::string> {
        *error = "\"" + path + "\" cannot be read: " + why;
        return std::nullopt;
    };
    // Checked on the opened file; O_NONBLOCK so that a FIFO cannot hold the open.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return fail(std::strerror(errno));
    struct stat info {};
    std::string bytes;
    std::optional<std::string> refusal;
    if (fstat(fd, &info) != 0) {
        refusal = std::strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
        refusal = "not a regular file";
    } else if (static_cast<size_t>(info.st_size) > longest) {
        // Limits are reported in whole KB: 1048576 bytes reads "larger than 1024 KB".
        refusal = "larger than " + std::to_string(longest / 1024) + " KB";
    } else {
        char buffer[16384];
        ssize_t n;
        // The file may grow after fstat: never read past the limit.
        while (bytes.size() <= longest && (n = read(fd, buffer, sizeof buffer)) != 0) {
            if (n < 0) {
                if (errno == EINTR) continue;
                refusal = std::strerror(errno);
                break;
            }
            bytes.append(buffer, static_cast<size_t>(n));
        }
        if (!refusal && bytes.size() > longest)
            refusal = "larger than " + std::to_string(longest / 1024) + " KB";
    }
    close(fd);
    if (refusal) return fail(*refusal);
    return bytes;
}
