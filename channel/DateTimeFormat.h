#pragma once

#include <array>
#include <functional>
#include <string>

// A moment of local wall-clock time.
struct TLocalTime {
    int Year = 2000, Month = 1, Day = 1;  // Month 1..12
    int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
    int DayOfWeek = 6;  // 0 Sunday .. 6 Saturday

    // Midnight to the second: the milliseconds do not count.
    bool IsMidnight() const { return Hour == 0 && Minute == 0 && Second == 0; }
};

// Reads the current local time; the program passes the system clock, tests a fixed one.
using TClock = std::function<TLocalTime()>;
TLocalTime SystemLocalTime();

// The regional settings that date and time formatting needs.
struct TDateTimeLocale {
    std::array<std::string, 7> ShortDayNames;     // Sunday first
    std::array<std::string, 7> LongDayNames;
    std::array<std::string, 12> ShortMonthNames;  // January first
    std::array<std::string, 12> LongMonthNames;
    std::string DateSeparator = "/";
    std::string TimeSeparator = ":";
    std::string ShortDateFormat = "dd/mm/yyyy";  // written in the tokens below
    std::string LongDateFormat = "dddd, d mmmm yyyy";
    std::string ShortTimeFormat = "hh:nn";
    std::string LongTimeFormat = "hh:nn:ss";
    std::string TimeAmString = "AM";
    std::string TimePmString = "PM";
    std::array<std::string, 10> Digits = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
};

// English names with day/month/year order, independent of the machine.
const TDateTimeLocale& EnglishDateTimeLocale();
// The user's regional settings, read once.
const TDateTimeLocale& SystemDateTimeLocale();

// Formats a moment with the usual date/time tokens. A run of one letter is one
// token, a longer run than listed taking the longest form:
//   h, n, s: one letter unpadded, two or more two digits (minutes are n);
//   z: one letter unpadded, two or more three digits (milliseconds);
//   d: d, dd day; ddd, dddd short and long day name; ddddd short date; more the long date;
//   m: m, mm month; mmm short name; four or more long name;
//   y: one or two two digits, more four digits;
//   t: one the short time, more the long time; c (any run): the empty-format form;
//   am/pm and a/p: the letters as written; ampm: the locale's AM/PM texts;
//   "/" and ":": the locale's separators; text in double or single quotes
//   copied as it stands.
// m and mm right after an hour token (with only non-letters between) mean
// minutes. The hour is on the 12-hour clock only when the format holds an
// unquoted am/pm token. Letters are matched without regard to case. An empty
// format gives the short date, a blank and the long time, the time left out
// at midnight.
std::string FormatDateTime(const std::string& format, const TLocalTime& time,
                           const TDateTimeLocale& locale);
