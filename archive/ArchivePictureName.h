#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "DateTimeFormat.h"

// What a name that the archive itself gives tells: which prefix it carries
// and when the picture was taken. Names of other files tell nothing.
struct TArchivePictureName {
    int PrefixSelector = 0;  // 0 none, 1 "Cam1-", 2 "Cam2-"
    TLocalTime Taken;
    int64_t TakenSeconds = 0;  // LocalSeconds(Taken), for ordering and ages
    int Copy = 1;              // 2, 3, ...: a later copy of the same second ("-2", "-3")
};

// Reads "[Cam1-|Cam2-]yy-mm-dd_hhmmss[-N].ext" with one of the extensions the
// archive writes (".jpg", ".gif", ".png", ".bmp", ".wmf", ".tif", in lower
// case as the writers require). The two-digit year is taken in the century
// that puts it no later than a year after `nowYear`; N is 2 or more, without
// leading zeros. Anything else, a date that does not exist included, gives
// nothing.
std::optional<TArchivePictureName> ParseArchivePictureName(std::string_view name, int nowYear);

// Seconds from 1 January 1970 00:00:00 to a local date and time, counted on
// the calendar alone (no time zone): ages and orderings of local times.
int64_t LocalSeconds(const TLocalTime& time);
