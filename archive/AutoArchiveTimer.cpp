/*
 * Decides whether a timed archive copy is due from a remembered last-copy time; the first Due call
 * seeds that time from the newest matching name in the folder, and Copied moves it to each new
 * copy.
 */
#include "AutoArchiveTimer.h"

#include <algorithm>
#include <filesystem>

#include "ArchivePictureName.h"

namespace fs = std::filesystem;

std::optional<int64_t> NewestArchivePicture(const std::string& folder, int prefixSelector, int nowYear) {
    std::optional<int64_t> newest;
    if (folder.empty()) return newest;
    std::error_code error;
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    // Any listing or increment error ends the scan and keeps the newest time found so far, so an
    // unreadable folder gives nothing and the first snapshot is due.
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const auto parsed = ParseArchivePictureName(it->path().filename().string(), nowYear);
        if (!parsed || parsed->PrefixSelector != prefixSelector) continue;
        newest = std::max(newest.value_or(parsed->TakenSeconds), parsed->TakenSeconds);
    }
    return newest;
}

bool TAutoArchiveTimer::Due(int minutes, const TLocalTime& now, const std::string& folder,
                            int prefixSelector) {
    if (minutes <= 0) return false;
    // The folder is read at most once per timer, even when it held no match; a Copied call before
    // the first Due skips the scan.
    if (!FolderRead_) {
        FolderRead_ = true;
        if (!LastCopy_) LastCopy_ = NewestArchivePicture(folder, prefixSelector, now.Year);
    }
    if (!LastCopy_) return true;
    const int64_t elapsed = LocalSeconds(now) - *LastCopy_;
    // The multiplication is done in 64 bits so that large values of minutes cannot overflow int; 5
    // minutes needs 300 elapsed seconds.
    return elapsed < 0 || elapsed >= minutes * int64_t{60};
}

void TAutoArchiveTimer::Copied(const TLocalTime& now) { LastCopy_ = LocalSeconds(now); }
