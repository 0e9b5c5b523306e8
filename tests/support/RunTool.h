#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>

// Running command-line programs from tests: the independent readers that
// check our files, and our own programs.

struct TToolRun {
    int ExitCode = -1;   // -1 when it did not start or ended by a signal
    std::string Output;  // standard output and standard error together
};

inline TToolRun RunTool(const std::string& command) {
    TToolRun run;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.Output.append(buffer, n);
    const int status = pclose(pipe);
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Whether a program is on the PATH.
inline bool HaveTool(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Skips the test when the tool is missing, except in CI, where the test
// script has installed it and its absence is a failure.
#define REQUIRE_TOOL(name)                                                           \
    do {                                                                             \
        if (!HaveTool(name)) {                                                       \
            if (std::getenv("CI")) FAIL() << (name) << " is not installed";          \
            GTEST_SKIP() << (name) << " is not installed";                           \
        }                                                                            \
    } while (0)
