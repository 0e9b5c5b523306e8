/*
 * Parses archive picture names back into prefix, date and time, and copy number, and turns a local
 * date and time into a seconds count by calendar arithmetic alone. ParseArchivePictureName strips
 * the prefix, checks the extension and any copy suffix, then reads six two-digit fields. It
 * settles the century against the caller's year and checks every field against the real calendar.
 */
#include "ArchivePictureName.h"

#include <array>

namespace {

// Fails when fewer than two characters remain at `at` or either one is not a digit, and in that
// case leaves value untouched.
bool TwoDigits(std::string_view text, size_t at, int& value) {
    if (at + 2 > text.size()) return false;
    const char a = text[at], b = text[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return false;
    value = (a - '0') * 10 + (b - '0');
    return true;
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
    static constexpr std::array<int, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// Days from 1970-01-01 to a civil date (proleptic Gregorian calendar).
int64_t DaysFromCivil(int64_t y, int m, int d) {
    // January and February count as months of the previous year, so a leap day falls at the end of
    // a year; era uses floor division so that years before 0 land in the right era.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yearOfEra = y - era * 400;
    const int64_t dayOfYear = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // The final offset moves the origin so that 1970-01-01 gives 0.
    return era * 146097 + dayOfEra - 719468;
}

// "-2", "-3", ...: the number of a later copy of the same second.
std::optional<int> CopyNumber(std::string_view sequel) {
    // At most nine digits follow the '-', so the number cannot overflow int; a leading zero, or a
    // value below 2 such as "-1", is refused.
    if (sequel.size() < 2 || sequel.size() > 10 || sequel[0] != '-' || sequel[1] == '0')
        return std::nullopt;
    int number = 0;
    for (const char digit : sequel.substr(1)) {
        if (digit < '0' || digit > '9') return std::nullopt;
        number = number * 10 + (digit - '0');
    }
    if (number < 2) return std::nullopt;
    return number;
}

constexpr std::array<std::string_view, 6> kExtensions{".jpg", ".gif", ".png",
                                                      ".bmp", ".wmf", ".tif"};

}  // namespace

int64_t LocalSeconds(const TLocalTime& t) {
    return DaysFromCivil(t.Year, t.Month, t.Day) * 86400 + t.Hour * 3600 + t.Minute * 60 +
           t.Second;
}

std::optional<TArchivePictureName> ParseArchivePictureName(std::string_view name, int nowYear) {
    TArchivePictureName parsed;
    if (name.starts_with("Cam1-")) {
        parsed.PrefixSelector = 1;
        name.remove_prefix(5);
    } else if (name.starts_with("Cam2-")) {
        parsed.PrefixSelector = 2;
        name.remove_prefix(5);
    }
    // "yy-mm-dd_hhmmss", perhaps "-N", and a four-character extension.
    if (name.size() < 15 + 4) return std::nullopt;
    bool known = false;
    for (std::string_view extension : kExtensions) known = known || name.ends_with(extension);
    if (!known) return std::nullopt;
    // Anything between the 15-character stamp and the 4-character extension has to be a valid copy
    // suffix.
    if (name.size() > 15 + 4) {
        const std::optional<int> copy = CopyNumber(name.substr(15, name.size() - 15 - 4));
        if (!copy) return std::nullopt;
        parsed.Copy = *copy;
    }
    if (name[2] != '-' || name[5] != '-' || name[8] != '_') return std::nullopt;
    int yy = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!TwoDigits(name, 0, yy) || !TwoDigits(name, 3, month) || !TwoDigits(name, 6, day) ||
        !TwoDigits(name, 9, hour) || !TwoDigits(name, 11, minute) || !TwoDigits(name, 13, second))
        return std::nullopt;

    // Century choice: with nowYear 2024, yy 25 gives 2025, which is kept, while yy 26 gives 2026,
    // which is past 2025 and becomes 1926.
    int year = nowYear - nowYear % 100 + yy;
    if (year > nowYear + 1) year -= 100;
    // The day check uses the resolved year, so 29 February passes only in a leap year.
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 ||
        minute > 59 || second > 59)
        return std::nullopt;

    TLocalTime& t = parsed.Taken;
    t.Year = year;
    t.Month = month;
    t.Day = day;
    t.Hour = hour;
    t.Minute = minute;
    t.Second = second;
    parsed.TakenSeconds = LocalSeconds(t);
    return parsed;
}
