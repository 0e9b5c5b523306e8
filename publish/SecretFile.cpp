/*
 * Reads a secret only after checking the opened descriptor: it must be a regular file of the
 * effective user, have no group or other permission bits, and hold at most 64 KiB. It then drops
 * one trailing line break, and the descriptor is closed before any result is returned.
 */
#include "SecretFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
constexpr off_t kLongestSecret = 64 * 1024;
}

std::optional<std::string> ReadSecretFile(const std::string& path, std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<std::string> {
        if (error) *error = "secret file " + path + ": " + why;
        return std::nullopt;
    };
    if (path.empty()) return fail("no file named");
    // Checked on the opened file, so a file swapped in between cannot slip through.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return fail(std::strerror(errno));
    // The O_NONBLOCK above keeps open from waiting on a FIFO, which the S_ISREG check then
    // refuses.
    struct stat info {};
    std::string secret;
    // Refusals are kept rather than returned, so the single close below runs on every path.
    std::optional<std::string> refusal;
    if (fstat(fd, &info) != 0) {
        refusal = std::strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
        refusal = "not a regular file";
    } else if ((info.st_mode & 077) != 0) {
        refusal = "others may read or change it; allow only its owner (chmod 600)";
    } else if (info.st_uid != geteuid()) {
        refusal = "belongs to another user";
    } else if (info.st_size > kLongestSecret) {
        refusal = "too long for a secret";
    } else {
        char buffer[4096];
        ssize_t n;
        while ((n = read(fd, buffer, sizeof buffer)) > 0 && secret.size() <= kLongestSecret)
            secret.append(buffer, static_cast<size_t>(n));
        if (n < 0) refusal = std::strerror(errno);
    }
    close(fd);
    if (refusal) return fail(*refusal);
    // "pw\r\n" and "pw\n" both give "pw"; a file holding only a line break ends up empty and is
    // refused below.
    if (!secret.empty() && secret.back() == '\n') secret.pop_back();
    if (!secret.empty() && secret.back() == '\r') secret.pop_back();
    if (secret.empty()) return fail("empty");
    return secret;
}
