#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "DateTimeFormat.h"

// When the next timed archive copy of a camera's live snapshot is due: at
// most one every `minutes` minutes. Timed copies carry the camera's prefix
// ("Cam1-", "Cam2-"), so that two cameras never share a name and a
// time-lapse can tell them apart. The first question looks for the newest
// copy with that prefix in the archive folder, so that a restart, or a
// fotello-snap started every minute, keeps the pace too. A clock set back
// (the end of summer time) makes the next snapshot due at once rather than
// an hour late.
class TAutoArchiveTimer {
public:
    // Whether a snapshot taken at `now` is to be copied into `folder` with
    // `prefixSelector` (1 or 2); 0 minutes: never.
    bool Due(int minutes, const TLocalTime& now, const std::string& folder, int prefixSelector);
    // A copy was made (or tried) at `now`.
    void Copied(const TLocalTime& now);

private:
    bool FolderRead_ = false;
    std::optional<int64_t> LastCopy_;  // LocalSeconds of the last copy
};

// LocalSeconds of the newest archive picture in `folder` whose name carries
// `prefixSelector`; nothing when there is none.
std::optional<int64_t> NewestArchivePicture(const std::string& folder, int prefixSelector, int nowYear);
