/*
 * Formats a local time by a pattern of letter runs (yy, mmm, dd, hh, nn, ss, z, am/pm). Quoted
 * text is copied as it is, and / and : are replaced by the locale's separators. TFormatter walks
 * the pattern once, appending to Out; c, t and five or more d's expand into the locale's own
 * formats one level deep. SystemLocalTime reads the clock into a TLocalTime, and
 * EnglishDateTimeLocale supplies English day and month names.
 */
#include "DateTimeFormat.h"

#include <cctype>
#include <chrono>
#include <ctime>

namespace {
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
bool IsLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

// True when `format` at `pos` starts with `token`, letters compared without case.
bool StartsWith(const std::string& format, size_t pos, const char* token) {
    // `token` must be lower case; a format that ends before the token does not match.
    for (size_t i = 0; token[i]; ++i)
        if (pos + i >= format.size() || Lower(format[pos + i]) != token[i]) return false;
    return true;
}

// Length of the run of letter `c` (either case) at `pos`.
size_t RunLength(const std::string& format, size_t pos, char c) {
    size_t n = 0;
    while (pos + n < format.size() && Lower(format[pos + n]) == c) ++n;
    return n;
}

// Length of the am/pm token at `pos` (5 for am/pm, 3 for a/p, 4 for ampm), 0 for none.
size_t AmPmToken(const std::string& format, size_t pos) {
    if (StartsWith(format, pos, "am/pm")) return 5;
    if (StartsWith(format, pos, "a/p")) return 3;
    if (StartsWith(format, pos, "ampm")) return 4;
    return 0;
}

// Position just past the quoted text that starts at `pos`.
size_t SkipQuoted(const std::string& format, size_t pos) {
    // Only the same quote sign closes; an unclosed quote runs to the end of the format.
    const size_t end = format.find(format[pos], pos + 1);
    return end == std::string::npos ? format.size() : end + 1;
}

// True when the format holds an am/pm token outside quoted text.
bool HasAmPm(const std::string& format) {
    for (size_t pos = 0; pos < format.size();) {
        const char c = format[pos];
        if (c == '"' || c == '\'') {
            pos = SkipQuoted(format, pos);
        } else if (AmPmToken(format, pos) != 0) {
            return true;
        } else {
            // Tokens are looked for only at the start of each letter run, as Append steps, so both
            // agree on where am/pm lies.
            pos += IsLetter(c) ? RunLength(format, pos, Lower(c)) : 1;
        }
    }
    return false;
}

class TFormatter {
public:
    TFormatter(const TLocalTime& t, const TDateTimeLocale& l) : T(t), L(l) {}

    void Append(const std::string& format, int depth = 0) {
        // Worked out per call, so a locale format expanded inside decides its own 12- or 24-hour
        // clock.
        const bool twelveHour = HasAmPm(format);
        bool afterHour = false;
        for (size_t pos = 0; pos < format.size();) {
            const char c = format[pos];
            const char lc = Lower(c);
            if (c == '"' || c == '\'') {
                const size_t close = format.find(c, pos + 1);
                const size_t end = close == std::string::npos ? format.size() : close;
                Out.append(format, pos + 1, end - pos - 1);
                pos = close == std::string::npos ? format.size() : close + 1;
                continue;
            }
            if (c == '/') { Out += L.DateSeparator; ++pos; continue; }
            if (c == ':') { Out += L.TimeSeparator; ++pos; continue; }
            if (!IsLetter(c)) { Out += c; ++pos; continue; }

            if (const size_t length = AmPmToken(format, pos)) {
                const bool am = T.Hour < 12;
                // am/pm and a/p copy the format's own letters, keeping their case: "AM/PM" gives
                // "AM" or "PM", and "a/p" gives "a" or "p"; ampm uses the locale's strings.
                if (length == 5) Out.append(format, am ? pos : pos + 3, 2);
                else if (length == 3) Out += format[am ? pos : pos + 2];
                else Out += am ? L.TimeAmString : L.TimePmString;
                pos += length;
                afterHour = false;
                continue;
            }

            const size_t run = RunLength(format, pos, lc);
            bool isHour = false;
            switch (lc) {
                // One or two y's give two digits of the year (2024 gives 24); three or more give
                // four.
                case 'y': AppendNumber(run <= 2 ? T.Year % 100 : T.Year, run <= 2 ? 2 : 4); break;
                case 'm':
                    // m or mm right after an hour, with only non-letters or quoted text between,
                    // is the minute: in "hh:mm" it is the minute, in "dd/mm" the month.
                    if (afterHour && run <= 2) AppendNumber(T.Minute, static_cast<int>(run));
                    else if (run <= 2) AppendNumber(T.Month, static_cast<int>(run));
                    else if (run == 3) Out += L.ShortMonthNames[T.Month - 1];
                    else Out += L.LongMonthNames[T.Month - 1];
                    break;
                case 'd':
                    if (run <= 2) AppendNumber(T.Day, static_cast<int>(run));
                    else if (run == 3) Out += L.ShortDayNames[T.DayOfWeek];
                    else if (run == 4) Out += L.LongDayNames[T.DayOfWeek];
                    else if (depth == 0) Append(run == 5 ? L.ShortDateFormat : L.LongDateFormat, depth + 1);
                    break;
                case 'h':
                    // In 12-hour mode hour 0 shows as 12 and hour 13 as 1; one h gives no padding,
                    // more give two digits.
                    AppendNumber(twelveHour ? (T.Hour % 12 == 0 ? 12 : T.Hour % 12) : T.Hour, run == 1 ? 1 : 2);
                    isHour = true;
                    break;
                case 'n': AppendNumber(T.Minute, run == 1 ? 1 : 2); break;
                case 's': AppendNumber(T.Second, run == 1 ? 1 : 2); break;
                // z gives the milliseconds unpadded; zz and more give three digits.
                case 'z': AppendNumber(T.Millisecond, run == 1 ? 1 : 3); break;
                case 't':
                    if (depth == 0) Append(run == 1 ? L.ShortTimeFormat : L.LongTimeFormat, depth + 1);
                    break;
                case 'c':
                    if (depth == 0) AppendDefault();
                    break;
                // Any other letter run is copied as it stands.
                default: Out.append(format, pos, run); break;
            }
            pos += run;
            afterHour = isHour;  // non-letters between keep it
        }
    }

    void AppendDefault() {
        Append(L.ShortDateFormat, 1);
        // Midnight shows the date alone. Both parts are formatted at depth 1, so c, t and date
        // expansions inside them add nothing.
        if (!T.IsMidnight()) {
            Out += ' ';
            Append(L.LongTimeFormat, 1);
        }
    }

    std::string Out;

private:
    // The value in the locale's digits, at least `width` of them.
    void AppendNumber(int value, int width) {
        std::string s = std::to_string(value);
        // Pads with zeros to `width` (7 at width 2 gives "07"), then swaps each ASCII digit for
        // the locale's digit.
        if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), '0');
        for (char d : s) Out += L.Digits[static_cast<size_t>(d - '0')];
    }

    const TLocalTime& T;
    const TDateTimeLocale& L;
};
}  // namespace

std::string FormatDateTime(const std::string& format, const TLocalTime& time,
                           const TDateTimeLocale& locale) {
    TFormatter formatter(time, locale);
    if (format.empty())
        formatter.AppendDefault();
    else
        formatter.Append(format);
    return formatter.Out;
}

TLocalTime SystemLocalTime() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    TLocalTime t;
    t.Year = local.tm_year + 1900;
    // std::tm counts months from 0 and years from 1900; tm_wday counts from Sunday, matching the
    // order of the day-name arrays.
    t.Month = local.tm_mon + 1;
    t.Day = local.tm_mday;
    t.Hour = local.tm_hour;
    t.Minute = local.tm_min;
    t.Second = local.tm_sec;
    // The millisecond is the remainder of the clock's milliseconds since the epoch.
    t.Millisecond = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    t.DayOfWeek = local.tm_wday;
    return t;
}

const TDateTimeLocale& EnglishDateTimeLocale() {
    // Only the name arrays are given; every other member keeps its default member value.
    static const TDateTimeLocale locale = {
        {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"},
        {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"},
        {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"},
        {"January", "February", "March", "April", "May", "June", "July", "August", "September",
         "October", "November", "December"},
    };
    return locale;
}
