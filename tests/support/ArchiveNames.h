/*
 * Builds the archive name a test should expect for a picture taken some seconds before a given
 * local time, as prefix, yy-mm-dd_hhmmss, then extension.
 */
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "DateTimeFormat.h"

// The archive's name for a picture taken `secondsBefore` seconds before `now`.
inline std::string ArchiveNameBefore(const TLocalTime& now, long long secondsBefore,
                                     const std::string& prefix = "",
                                     const std::string& extension = ".jpg") {
    using namespace std::chrono;
    // The local time is treated as plain calendar seconds with no time zone, so stepping back
    // across a day, month or year end still lands on the right date.
    const sys_seconds at = sys_days{year{now.Year} / now.Month / now.Day} + hours{now.Hour} +
                           minutes{now.Minute} + seconds{now.Second} - seconds{secondsBefore};
    const sys_days day = floor<days>(at);
    const year_month_day date{day};
    const hh_mm_ss time{at - day};
    char text[32];
    // For the archive clock and 86400 seconds this gives 04-06-04_202451.
    std::snprintf(text, sizeof text, "%02d-%02u-%02u_%02d%02d%02d",
                  static_cast<int>(date.year()) % 100, static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                  static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return prefix + text + extension;
}

inline std::string ArchiveNameDaysBefore(const TLocalTime& now, int days, const std::string& prefix = "",
                                         const std::string& extension = ".jpg",
                                         int moreSeconds = 0) {
    // 86400LL makes the product long long, so large day counts do not overflow int.
    return ArchiveNameBefore(now, days * 86400LL + moreSeconds, prefix, extension);
}
