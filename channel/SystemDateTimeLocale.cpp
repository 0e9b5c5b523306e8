// The user's regional date and time settings, taken from Qt's system locale
// and rewritten into the program's own format tokens.
#include <QLocale>

#include "DateTimeFormat.h"

namespace {
// Rewrites a Qt date/time pattern (M month, m minute, H/h hour, AP am/pm,
// text in single quotes) into the program's tokens (m month, n minute).
std::string FromQtPattern(const QString& pattern) {
    std::string out;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == '\'') {
            const qsizetype end = pattern.indexOf('\'', i + 1);
            const QString text = pattern.mid(i + 1, end < 0 ? -1 : end - i - 1);
            out += '"' + text.toStdString() + '"';
            if (end < 0) break;
            i = end;
        } else if (c == 'M') {
            out += 'm';
        } else if (c == 'm') {
            out += 'n';
        } else if (c == 'H' || c == 'h') {
            out += 'h';
        } else if (c == 'A' || c == 'a') {
            if (i + 1 < pattern.size() && (pattern[i + 1] == 'P' || pattern[i + 1] == 'p')) ++i;
            out += "ampm";
        } else if (c == 't') {
            // time zone: not shown
        } else if (c.isLetter()) {
            out += c.toLatin1();
        } else {
            out += '"' + QString(c).toStdString() + '"';
        }
    }
    return out;
}

std::string FirstSeparator(const QString& pattern, const char* fallback) {
    for (const QChar c : pattern)
        if (!c.isLetter() && c != '\'' && !c.isSpace()) return QString(c).toStdString();
    return fallback;
}

TDateTimeLocale ReadSystemLocale() {
    const QLocale system = QLocale::system();
    TDateTimeLocale locale;
    for (int i = 0; i < 7; ++i) {
        const int qtDay = i == 0 ? 7 : i;  // Qt counts Monday 1 .. Sunday 7
        locale.ShortDayNames[i] = system.dayName(qtDay, QLocale::ShortFormat).toStdString();
        locale.LongDayNames[i] = system.dayName(qtDay, QLocale::LongFormat).toStdString();
    }
    for (int i = 0; i < 12; ++i) {
        locale.ShortMonthNames[i] = system.monthName(i + 1, QLocale::ShortFormat).toStdString();
        locale.LongMonthNames[i] = system.monthName(i + 1, QLocale::LongFormat).toStdString();
    }
    const QString shortDate = system.dateFormat(QLocale::ShortFormat);
    const QString longTime = system.timeFormat(QLocale::LongFormat).remove(" t").remove("t");
    locale.DateSeparator = FirstSeparator(shortDate, "/");
    locale.TimeSeparator = FirstSeparator(system.timeFormat(QLocale::ShortFormat), ":");
    locale.ShortDateFormat = FromQtPattern(shortDate);
    locale.LongDateFormat = FromQtPattern(system.dateFormat(QLocale::LongFormat));
    locale.ShortTimeFormat = FromQtPattern(system.timeFormat(QLocale::ShortFormat));
    locale.LongTimeFormat = FromQtPattern(longTime.trimmed());
    locale.TimeAmString = system.amText().toStdString();
    locale.TimePmString = system.pmText().toStdString();
    return locale;
}
}  // namespace

const TDateTimeLocale& SystemDateTimeLocale() {
    static const TDateTimeLocale locale = ReadSystemLocale();
    return locale;
}
