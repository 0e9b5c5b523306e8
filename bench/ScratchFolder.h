#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

// The benchmarks' scratch folder under $TMPDIR, made at first use and
// removed with all it holds when the program ends. Its name lives in plain
// storage, which is still there when the exit handler runs.
inline std::string ScratchFolder() {
    static char path[4096];
    static const bool made = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "fotello-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            std::perror("fotello_bench: cannot make a scratch folder");
            std::exit(1);
        }
        std::snprintf(path, sizeof path, "%s", pattern.c_str());
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        });
        return true;
    }();
    (void)made;
    return path;
}
