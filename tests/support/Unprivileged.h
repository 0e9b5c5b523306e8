#pragma once

#include <functional>
#include <grp.h>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

// Runs `job` in a child process that has no right to write where file
// permissions forbid it: as the user "nobody" (65534) when the test runs as
// root, which would write anywhere. Returns the job's result (0..199), or
// nothing when the child could not drop root's rights.
inline std::optional<int> RunUnprivileged(const std::function<int()>& job) {
    constexpr int kCannotDrop = 200;
    const pid_t child = fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        if (geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            _exit(kCannotDrop);
        int result = 199;
        try {
            result = job();
        } catch (...) {
        }
        _exit(result);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) == kCannotDrop)
        return std::nullopt;
    return WEXITSTATUS(status);
}
