#include "DateTimeFormat.h"

#include <cctype>
#include <chrono>
#include <ctime>

namespace {
std::string Digits(int value, int width) {
    std::string s = std::to_string(value);
    if (static_cast<int>(s.size()) < width) s.insert(0, width - s.size(), '0');
    return s;
}

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// True when `format` at `pos` starts with `token`, letters compared without case.
bool StartsWith(const std::string& format, size_t pos, const char* token) {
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

class TFormatter {
public:
    TFormatter(const TLocalTime& t, const TDateTimeLocale& l) : T(t), L(l) {}

    void Append(const std::string& format, int depth = 0) {
        bool afterHour = false;
        for (size_t pos = 0; pos < format.size();) {
            const char c = format[pos];
            const char lc = Lower(c);
            if (c == '"' || c == '\'') {
                const size_t end = format.find(c, pos + 1);
                Out += format.substr(pos + 1, end == std::string::npos ? std::string::npos
                                                                       : end - pos - 1);
                pos = end == std::string::npos ? format.size() : end + 1;
                continue;
            }
            if (c == '/') { Out += L.DateSeparator; ++pos; continue; }
            if (c == ':') { Out += L.TimeSeparator; ++pos; continue; }
            if (!std::isalpha(static_cast<unsigned char>(c))) { Out += c; ++pos; continue; }

            if (StartsWith(format, pos, "am/pm")) {
                Out += T.Hour < 12 ? "am" : "pm";
                AdjustCase(format, pos, 5);
                pos += 5; afterHour = false; continue;
            }
            if (StartsWith(format, pos, "a/p")) {
                Out += T.Hour < 12 ? "a" : "p";
                AdjustCase(format, pos, 3);
                pos += 3; afterHour = false; continue;
            }
            if (StartsWith(format, pos, "ampm")) {
                Out += T.Hour < 12 ? L.TimeAmString : L.TimePmString;
                pos += 4; afterHour = false; continue;
            }

            size_t run = RunLength(format, pos, lc);
            bool isHour = false;
            switch (lc) {
                case 'y': Out += run <= 2 ? Digits(T.Year % 100, 2) : Digits(T.Year, 4); break;
                case 'm':
                    if (afterHour && run <= 2) {
                        Out += Digits(T.Minute, run);
                    } else if (run == 1 || run == 2) {
                        Out += Digits(T.Month, run);
                    } else if (run == 3) {
                        Out += L.ShortMonthNames[T.Month - 1];
                    } else {
                        run = 4;
                        Out += L.LongMonthNames[T.Month - 1];
                    }
                    break;
                case 'd':
                    if (run <= 2) Out += Digits(T.Day, run);
                    else if (run == 3) Out += L.ShortDayNames[T.DayOfWeek];
                    else if (run == 4) Out += L.LongDayNames[T.DayOfWeek];
                    else if (run == 5 && depth == 0) Append(L.ShortDateFormat, depth + 1);
                    else if (depth == 0) { run = 6; Append(L.LongDateFormat, depth + 1); }
                    else run = std::min<size_t>(run, 6);
                    break;
                case 'h': run = std::min<size_t>(run, 2); Out += Digits(Hour12Or24(format), run); isHour = true; break;
                case 'n': run = std::min<size_t>(run, 2); Out += Digits(T.Minute, run); break;
                case 's': run = std::min<size_t>(run, 2); Out += Digits(T.Second, run); break;
                case 'z': run = run >= 3 ? 3 : 1; Out += Digits(T.Millisecond, run); break;
                case 't':
                    run = std::min<size_t>(run, 2);
                    if (depth == 0) Append(run == 1 ? L.ShortTimeFormat : L.LongTimeFormat, depth + 1);
                    break;
                case 'c':
                    run = 1;
                    if (depth == 0) AppendDefault();
                    break;
                default: Out += format.substr(pos, run); break;
            }
            pos += run;
            afterHour = isHour || (afterHour && !std::isalpha(static_cast<unsigned char>(c)));
        }
    }

    void AppendDefault() {
        Append(L.ShortDateFormat, 1);
        if (!T.IsMidnight()) {
            Out += ' ';
            Append(L.LongTimeFormat, 1);
        }
    }

    std::string Out;

private:
    // "h" shows 12-hour time when the format also holds an am/pm token.
    int Hour12Or24(const std::string& format) const {
        bool twelve = false;
        for (size_t i = 0; i < format.size(); ++i)
            if (StartsWith(format, i, "am/pm") || StartsWith(format, i, "a/p") ||
                StartsWith(format, i, "ampm"))
                twelve = true;
        if (!twelve) return T.Hour;
        const int h = T.Hour % 12;
        return h == 0 ? 12 : h;
    }

    // "AM/PM" and "A/P" written in capitals print capitals.
    void AdjustCase(const std::string& format, size_t pos, size_t length) {
        const bool upper = std::isupper(static_cast<unsigned char>(format[pos]));
        if (!upper) return;
        for (size_t i = Out.size() - (length == 5 ? 2 : 1); i < Out.size(); ++i)
            Out[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(Out[i])));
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
    t.Month = local.tm_mon + 1;
    t.Day = local.tm_mday;
    t.Hour = local.tm_hour;
    t.Minute = local.tm_min;
    t.Second = local.tm_sec;
    t.Millisecond = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    t.DayOfWeek = local.tm_wday;
    return t;
}

const TDateTimeLocale& EnglishDateTimeLocale() {
    static const TDateTimeLocale locale = {
        {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"},
        {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"},
        {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"},
        {"January", "February", "March", "April", "May", "June", "July", "August", "September",
         "October", "November", "December"},
    };
    return locale;
}
