#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "DateTimeFormat.h"
#include "GeneralSettings.h"

// How much of the archive to keep. Both limits are off by default.
struct TStorageBudget {
    bool KeepDaysOn = false;
    int KeepDays = 30;
    bool KeepMegabytesOn = false;
    int KeepMegabytes = 1000;

    bool Active() const { return KeepDaysOn || KeepMegabytesOn; }
};

TStorageBudget StorageBudgetOf(const TGeneralSettings& settings);

constexpr int64_t kBytesPerMegabyte = 1000 * 1000;

// What one clean-up did.
struct TCleanupResult {
    std::string Refused;  // not empty: the folder was left alone, and why
    int Removed = 0;
    int64_t RemovedBytes = 0;
    TStorageBudget Budget;  // the budget it kept to
    int Failed = 0;  // pictures that were due but could not be removed
    std::string FailureText;
    int Kept = 0;  // archive pictures left that the clean-up manages
    int64_t KeptBytes = 0;
};

// Deletes the oldest archive pictures of the folder until the budget holds:
// none taken more than KeepDays days before `now`, and at most KeepMegabytes
// of them together. Only regular files directly in the folder whose names
// the archive gives (see ParseArchivePictureName) are candidates; age comes
// from the name. Never touched: other files, sub-folders and what they hold,
// symbolic links (neither followed nor removed), read-only files, files
// another user owns, and the
// files named in `keep` (output and alternative files, by identity, so a
// link to them counts too). A folder that is the filesystem root or the
// user's home folder is refused whole. Where others may rename entries of the
// folder, each picture is renamed to a hidden name first and removed only if
// that is still the file the listing found.
// `cancelled` is asked between deletions.
TCleanupResult CleanArchiveFolder(const std::string& folder, const TStorageBudget& budget,
                                  const TLocalTime& now, const std::vector<std::string>& keep,
                                  const std::function<bool()>& cancelled = {});

// The line the General page shows: "Removed 312 pictures, 41 MB, to keep at
// most 30 days", the refusal, or the failures. Empty when nothing happened.
std::string CleanupSummary(const TCleanupResult& result);

// "41 MB", "0.4 MB", "1,250 MB".
std::string MegabytesText(int64_t bytes);
