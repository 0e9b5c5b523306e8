#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "DateTimeFormat.h"

// A fresh folder under the system's temporary folder, removed with its
// contents at the end of the test.
class TTempFolder {
public:
    TTempFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "fotello-archive-XXXXXX").string();
        Path_ = mkdtemp(pattern.data());
    }
    ~TTempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(Path_, ignored);
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    const std::filesystem::path& Path() const { return Path_; }
    // The folder as the archive folder box holds it: with a trailing "/".
    std::string Text() const { return Path_.string() + "/"; }
    std::string File(const std::string& name) const { return (Path_ / name).string(); }

private:
    std::filesystem::path Path_;
};

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Output (stdout and stderr) and exit status of a command line.
struct TToolResult {
    int Status = -1;
    std::string Output;
};

inline TToolResult RunTool(const std::string& command) {
    TToolResult result;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.Output.append(buffer, got);
    const int status = pclose(pipe);
    result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// 5 June 2004, 20:24:51.
inline TLocalTime ArchiveClock() {
    TLocalTime t;
    t.Year = 2004;
    t.Month = 6;
    t.Day = 5;
    t.Hour = 20;
    t.Minute = 24;
    t.Second = 51;
    return t;
}
