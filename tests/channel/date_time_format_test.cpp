/*
 * Tests of FormatDateTime, mostly with the English locale against fixed expected strings. They
 * cover the tokens, the runs of one letter, quoting, the am/pm forms, the empty format, locale
 * separators, and the system locale's names.
 */
#include <gtest/gtest.h>

#include "DateTimeFormat.h"

namespace {

// The fields are year, month, day, hour, minute, second, millisecond and day of week. These cases
// use 1 for Monday and 2 for Tuesday.
TLocalTime At(int year, int month, int day, int hour, int minute, int second, int ms, int dow) {
    return {year, month, day, hour, minute, second, ms, dow};
}

TEST(FormatDateTime, TokensAgainstExpectedStrings) {
    const TLocalTime evening = At(2004, 6, 15, 20, 24, 51, 7, 2);  // Tuesday
    const TLocalTime morning = At(2026, 1, 5, 9, 5, 3, 250, 1);    // Monday
    // Rules these cases show: m or mm is minutes after an hour token (even across a blank), and is
    // the month alone or after nn. mmm is always the short month name. Text in quotes is copied
    // without its quotes, and letters that are not tokens pass through.
    struct Case { const char* Format; TLocalTime Time; const char* Expected; } cases[] = {
        {"  hh:mm:ss   dd mmm yyyy", evening, "  20:24:51   15 Jun 2004"},
        {"hh:mm", morning, "09:05"},
        {"hh mm", morning, "09 05"},
        {"dd/mm/yy", morning, "05/01/26"},
        {"mm", morning, "01"},
        {"hh:nn mm", morning, "09:05 01"},
        {"hh:mmm", morning, "09:Jan"},
        {"ddd dddd", evening, "Tue Tuesday"},
        {"d m yyyy", morning, "5 1 2026"},
        {"mmmm", evening, "June"},
        {"h:n:s", morning, "9:5:3"},
        {"hh:nn:ss.zzz", morning, "09:05:03.250"},
        {"h:nn am/pm", evening, "8:24 pm"},
        {"h:nn AM/PM", morning, "9:05 AM"},
        {"hh a/p", At(2026, 1, 5, 0, 0, 0, 0, 1), "12 a"},
        {"hh ampm", At(2026, 1, 5, 12, 0, 0, 0, 1), "12 PM"},
        {"\"Gate\" hh:mm", morning, "Gate 09:05"},
        {"'at' hh'h'", morning, "at 09h"},
        {"HH:MM", evening, "20:24"},
        {"ddddd", evening, "15/06/2004"},
        {"c", evening, "15/06/2004 20:24:51"},
        {"t", evening, "20:24"},
        {"tt", evening, "20:24:51"},
        {"x-q!", evening, "x-q!"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDateTime(c.Format, c.Time, EnglishDateTimeLocale()), c.Expected)
            << c.Format;
}

// The empty format, like "c", is the short date, a blank and the long time. The time is left out
// only when the hour, minute and second are all zero, whatever the milliseconds: 12:00:00 still
// shows.
TEST(FormatDateTime, EmptyFormatLeavesTheTimeOutAtExactlyMidnight) {
    const auto& en = EnglishDateTimeLocale();
    EXPECT_EQ(FormatDateTime("", At(2004, 6, 15, 20, 24, 51, 0, 2), en), "15/06/2004 20:24:51");
    EXPECT_EQ(FormatDateTime("", At(2004, 6, 15, 0, 0, 0, 0, 2), en), "15/06/2004");
    EXPECT_EQ(FormatDateTime("", At(2004, 6, 15, 12, 0, 0, 0, 2), en), "15/06/2004 12:00:00");
    // Midnight to the second, whatever the milliseconds.
    EXPECT_EQ(FormatDateTime("", At(2004, 6, 15, 0, 0, 0, 1, 2), en), "15/06/2004");
    EXPECT_EQ(FormatDateTime("", At(2004, 6, 15, 0, 0, 0, 999, 2), en), "15/06/2004");
    EXPECT_EQ(FormatDateTime("", At(2004, 6, 15, 0, 0, 1, 0, 2), en), "15/06/2004 00:00:01");
    EXPECT_EQ(FormatDateTime("c", At(2004, 6, 15, 0, 0, 0, 500, 2), en), "15/06/2004");
}

// The "/" in a format is written as the locale's DateSeparator, and the empty format takes the
// locale's ShortDateFormat.
TEST(FormatDateTime, SeparatorsComeFromTheLocale) {
    TDateTimeLocale german = EnglishDateTimeLocale();
    german.DateSeparator = std::string(1, '.');  // assigning "." makes GCC 12 warn (-Wrestrict)
    german.ShortDateFormat = "dd/mm/yyyy";
    EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn", At(2026, 12, 1, 7, 8, 0, 0, 2), german),
              "01.12.2026 07:08");
    EXPECT_EQ(FormatDateTime("", At(2026, 12, 1, 0, 0, 0, 0, 2), german), "01.12.2026");
}

// Extra letters never start a second token. For h, n and s, one letter is unpadded and more are
// padded to two digits. z pads to three digits. m grows into the short and long month name, d into
// the day names and then the short and long date, y into a four-digit year at three letters, and t
// into the long time at two.
TEST(FormatDateTime, ARunOfOneLetterIsOneToken) {
    const TLocalTime evening = At(2004, 3, 15, 7, 4, 5, 7, 2);  // Tuesday 15 March, 07:04:05.007
    struct Case { const char* Format; const char* Expected; } cases[] = {
        {"h", "7"}, {"hh", "07"}, {"hhh", "07"}, {"hhhhh", "07"},
        {"n", "4"}, {"nn", "04"}, {"nnnn", "04"},
        {"s", "5"}, {"ss", "05"}, {"sss", "05"},
        {"z", "7"}, {"zz", "007"}, {"zzz", "007"}, {"zzzzz", "007"},
        {"m", "3"}, {"mm", "03"}, {"mmm", "Mar"}, {"mmmm", "March"}, {"mmmmm", "March"},
        {"d", "15"}, {"ddd", "Tue"}, {"dddd", "Tuesday"}, {"ddddd", "15/03/2004"},
        {"dddddd", "Tuesday, 15 March 2004"}, {"ddddddd", "Tuesday, 15 March 2004"},
        {"dddddddddd", "Tuesday, 15 March 2004"},
        {"t", "07:04"}, {"tt", "07:04:05"}, {"ttt", "07:04:05"},
        {"c", "15/03/2004 07:04:05"}, {"cc", "15/03/2004 07:04:05"}, {"ccc", "15/03/2004 07:04:05"},
        {"y", "04"}, {"yy", "04"}, {"yyy", "2004"}, {"yyyyy", "2004"},
        {"hh:mmm", "07:Mar"}, {"hh:mm", "07:04"}, {"h.m", "7.4"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDateTime(c.Format, evening, EnglishDateTimeLocale()), c.Expected) << c.Format;
}

// A quoted "ampm" keeps hours in 24-hour form (20), while an unquoted ampm after quoted text
// switches them to 12-hour form (08 PM).
TEST(FormatDateTime, QuotedTextNeverChangesWhatTokensMean) {
    const TLocalTime evening = At(2004, 6, 15, 20, 24, 51, 0, 2);
    struct Case { const char* Format; const char* Expected; } cases[] = {
        {"hh:nn \"ampm\"", "20:24 ampm"},
        {"hh:nn 'am/pm'", "20:24 am/pm"},
        {"hh:nn \"a/p\"", "20:24 a/p"},
        {"\"dd mm\" hh", "dd mm 20"},
        {"hh:nn \"x\" ampm", "08:24 x PM"},
        {"'hh' \"mm\" ss", "hh mm 51"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDateTime(c.Format, evening, EnglishDateTimeLocale()), c.Expected) << c.Format;
}

// The a/p and am/pm forms print the letters in the case written in the format, and ignore the
// locale. ampm and AMPM print the locale's strings.
TEST(FormatDateTime, AmPmIsPrintedAsWritten) {
    const TLocalTime morning = At(2004, 6, 15, 9, 5, 0, 0, 2), evening = At(2004, 6, 15, 20, 24, 0, 0, 2);
    TDateTimeLocale locale = EnglishDateTimeLocale();
    locale.TimeAmString = "vorm.";
    locale.TimePmString = "nachm.";
    struct Case { const char* Format; const char* Morning; const char* Evening; } cases[] = {
        {"am/pm", "am", "pm"}, {"AM/PM", "AM", "PM"}, {"Am/Pm", "Am", "Pm"}, {"aM/pM", "aM", "pM"},
        {"am/PM", "am", "PM"}, {"a/p", "a", "p"}, {"A/P", "A", "P"}, {"a/P", "a", "P"}, {"A/p", "A", "p"},
        {"ampm", "vorm.", "nachm."}, {"AMPM", "vorm.", "nachm."}, {"h ampm", "9 vorm.", "8 nachm."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatDateTime(c.Format, morning, locale), c.Morning) << c.Format;
        EXPECT_EQ(FormatDateTime(c.Format, evening, locale), c.Evening) << c.Format;
    }
}

// The names come from the machine, so only non-empty names and non-empty output are checked.
TEST(FormatDateTime, SystemLocaleGivesNamesForEveryDayAndMonth) {
    const TDateTimeLocale& system = SystemDateTimeLocale();
    for (const auto& name : system.ShortMonthNames) EXPECT_FALSE(name.empty());
    for (const auto& name : system.ShortDayNames) EXPECT_FALSE(name.empty());
    EXPECT_FALSE(FormatDateTime("", At(2026, 12, 1, 7, 8, 9, 0, 2), system).empty());
}

}  // namespace
