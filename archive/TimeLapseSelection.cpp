/*
 * Picks archive pictures for a time-lapse and orders them by the time their file names give.
 * ArchivePicturesBetween and SortByTimeTaken both read names through ParseArchivePictureName and
 * order by taken second, then copy number, then path. ParseLocalTime turns typed bounds into the
 * TLocalTime values that ArchivePicturesBetween takes.
 */
#include "TimeLapseSelection.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <tuple>
#include <utility>

#include "ArchivePictureName.h"
#include "FolderPath.h"

namespace fs = std::filesystem;

namespace {
// SortByTimeTaken has no year passed in, so it takes the current local year.
int CurrentYear() { return SystemLocalTime().Year; }
}  // namespace

std::vector<std::string> ArchivePicturesBetween(const std::string& folder, int camera,
                                                const TLocalTime& from, const TLocalTime& to,
                                                int nowYear) {
    const int64_t first = LocalSeconds(from), last = LocalSeconds(to);
    std::vector<std::tuple<int64_t, int, std::string>> found;
    std::error_code error;
    // A folder that cannot be opened, or an error while listing, ends the loop early and returns
    // what was found so far, which may be nothing.
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        const auto parsed = ParseArchivePictureName(name, nowYear);
        if (!parsed || parsed->TakenSeconds < first || parsed->TakenSeconds > last) continue;
        // A name without a prefix (selector 0) passes for either camera.
        if (camera != 0 && parsed->PrefixSelector != 0 && parsed->PrefixSelector != camera) continue;
        std::error_code kindError;
        // The name and time filters run first, so only matching names cost a file-kind query; a
        // failed query skips the entry.
        if (!it->is_regular_file(kindError)) continue;
        found.emplace_back(parsed->TakenSeconds, parsed->Copy, PathInFolder(folder, name));
    }
    // Tuples order by second, then copy number, then path, so copies taken in the same second stay
    // in copy order.
    std::sort(found.begin(), found.end());
    std::vector<std::string> paths;
    paths.reserve(found.size());
    for (auto& [taken, copy, path] : found) paths.push_back(std::move(path));
    return paths;
}

void SortByTimeTaken(std::vector<std::string>& paths) {
    // The year is read once, so every comparison parses names against the same year.
    const int year = CurrentYear();
    const auto key = [year](const std::string& path) {
        const auto parsed = ParseArchivePictureName(fs::path(path).filename().string(), year);
        // Unparsed names get INT64_MAX, so they sort after all archive names and among themselves
        // by path.
        return std::make_tuple(parsed ? parsed->TakenSeconds : INT64_MAX, parsed ? parsed->Copy : 0,
                               path);
    };
    std::stable_sort(paths.begin(), paths.end(),
                     [&](const std::string& a, const std::string& b) { return key(a) < key(b); });
}

std::optional<TLocalTime> ParseLocalTime(const std::string& text, bool endOfDay) {
    TLocalTime t;
    char separator = 0;
    int used = 0;
    // %n records how far the date reached without counting as a field, so three fields with `used`
    // at the text's end means a date alone.
    const int fields = std::sscanf(text.c_str(), "%4d-%2d-%2d%n%c%2d:%2d:%2d", &t.Year, &t.Month,
                                   &t.Day, &used, &separator, &t.Hour, &t.Minute, &t.Second);
    if (fields < 3) return std::nullopt;
    if (fields == 3 && static_cast<size_t>(used) == text.size()) {
        if (endOfDay) {
            t.Hour = 23;
            t.Minute = 59;
            t.Second = 59;
        }
    } else {
        if (separator != ' ' && separator != 'T') return std::nullopt;
        const bool hasSeconds = fields == 7;
        if (fields < 6) return std::nullopt;
        if (!hasSeconds) t.Second = endOfDay ? 59 : 0;
        // Nothing may follow what was read.
        char check[32];
        // Writing the values back and comparing rejects trailing text and unpadded fields:
        // "2024-3-5 9:00" comes back as "2024-03-05 09:00".
        std::snprintf(check, sizeof check, hasSeconds ? "%04d-%02d-%02d%c%02d:%02d:%02d" : "%04d-%02d-%02d%c%02d:%02d",
                      t.Year, t.Month, t.Day, separator, t.Hour, t.Minute, t.Second);
        if (text != check) return std::nullopt;
    }
    // A date that exists: the archive name parser knows the calendar.
    char name[40];
    // For example, 2024-02-30 12:00 becomes "24-02-30_120000.jpg", parsed with 2024 as the year,
    // and whether that parse succeeds decides.
    std::snprintf(name, sizeof name, "%02d-%02d-%02d_%02d%02d%02d.jpg", t.Year % 100, t.Month,
                  t.Day, t.Hour, t.Minute, t.Second);
    if (t.Year < 1000 || t.Month < 1 || t.Month > 12 || !ParseArchivePictureName(name, t.Year))
        return std::nullopt;
    return t;
}
