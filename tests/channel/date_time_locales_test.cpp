// Date and time formatting under other regional settings, checked against
// Qt's own formatting of the same moment. The locales are made by name, so
// the test needs no locale generated on the machine.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

#include "DateTimeFormat.h"
#include "SystemDateTimeLocale.h"

namespace {
const TLocalTime kEvening = {2004, 6, 15, 20, 24, 51, 7, 2};  // Tuesday
const QDateTime kQtEvening(QDate(2004, 6, 15), QTime(20, 24, 51, 7), QTimeZone::utc());

// The locale data's day period (an unquoted "B", as in zh_TW's "Bh:mm:ss"),
// which Qt leaves as a letter, as Qt's own am/pm token.
QString WithDayPeriod(const QString& pattern) {
    QString out;
    bool quoted = false;
    for (const QChar c : pattern) {
        if (c == '\'') quoted = !quoted;
        out += !quoted && c == 'B' ? QStringLiteral("AP") : QString(c);
    }
    return out;
}

// Qt's rendering of a pattern with the time zone ("UTC" here) and the blanks
// and brackets around it cut out.
std::string QtWithoutZone(const QLocale& locale, const QString& pattern) {
    QString text = locale.toString(kQtEvening, WithDayPeriod(pattern));
    text.remove(QRegularExpression(QStringLiteral("\\s*[\\(\\[]?UTC[\\)\\]]?")));
    return text.toStdString();
}

struct TLocaleCase {
    const char* Name;
    const char* EmptyFormat;  // the short date, a blank, the long time
};

class DateTimeLocales : public testing::TestWithParam<TLocaleCase> {};

TEST_P(DateTimeLocales, EmptyFormatIsTheShortDateAndLongTimeWithoutZone) {
    const QLocale qt(QString::fromLatin1(GetParam().Name));
    const TDateTimeLocale locale = DateTimeLocaleOf(qt);
    const std::string got = FormatDateTime("", kEvening, locale);
    EXPECT_EQ(got, GetParam().EmptyFormat);
    EXPECT_EQ(got, QtWithoutZone(qt, qt.dateFormat(QLocale::ShortFormat) + ' ' + qt.timeFormat(QLocale::LongFormat)));
    EXPECT_EQ(got.find('\0'), std::string::npos);
}

TEST_P(DateTimeLocales, DateAndTimeTokensMatchTheLocalesOwnPatterns) {
    const QLocale qt(QString::fromLatin1(GetParam().Name));
    const TDateTimeLocale locale = DateTimeLocaleOf(qt);
    EXPECT_EQ(FormatDateTime("ddddd", kEvening, locale), QtWithoutZone(qt, qt.dateFormat(QLocale::ShortFormat)));
    EXPECT_EQ(FormatDateTime("dddddd", kEvening, locale), QtWithoutZone(qt, qt.dateFormat(QLocale::LongFormat)));
    EXPECT_EQ(FormatDateTime("t", kEvening, locale), QtWithoutZone(qt, qt.timeFormat(QLocale::ShortFormat)));
    EXPECT_EQ(FormatDateTime("tt", kEvening, locale), QtWithoutZone(qt, qt.timeFormat(QLocale::LongFormat)));
    EXPECT_EQ(FormatDateTime("mmmm dddd", kEvening, locale),
              (qt.monthName(6) + ' ' + qt.dayName(2)).toStdString());
    // Exactly midnight: the date alone.
    EXPECT_EQ(FormatDateTime("", {2004, 6, 15, 0, 0, 0, 1, 2}, locale),
              QtWithoutZone(qt, qt.dateFormat(QLocale::ShortFormat)));
}

TEST_P(DateTimeLocales, UserSeparatorsAreVisible) {
    const TDateTimeLocale locale = DateTimeLocaleOf(QLocale(QString::fromLatin1(GetParam().Name)));
    for (const std::string* separator : {&locale.DateSeparator, &locale.TimeSeparator}) {
        ASSERT_FALSE(separator->empty());
        const QString s = QString::fromStdString(*separator);
        EXPECT_FALSE(s[0].isSpace() || s[0].category() == QChar::Other_Format || s[0].isLetterOrNumber())
            << *separator;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Locales, DateTimeLocales,
    testing::Values(TLocaleCase{"ja_JP", "2004/06/15 20時24分51秒"},
                    TLocaleCase{"ko_KR", "04. 6. 15. 오후 8시 24분 51초"},
                    TLocaleCase{"zh_TW", "2004/6/15 下午8:24:51"},
                    TLocaleCase{"es_ES", "15/6/04 20:24:51"},
                    TLocaleCase{"ar_EG", "١٥\u200f/٦\u200f/٢٠٠٤ ٨:٢٤:٥١ م"},
                    TLocaleCase{"de_DE", "15.06.04 20:24:51"},
                    TLocaleCase{"en_US", "6/15/04 8:24:51 PM"},
                    TLocaleCase{"fr_CA", "2004-06-15 20 h 24 min 51 s"},
                    TLocaleCase{"en_GB", "15/06/2004 20:24:51"},
                    TLocaleCase{"fa_IR", "۲۰۰۴/۶/۱۵ ۲۰:۲۴:۵۱"},
                    TLocaleCase{"th_TH", "15/6/04 20 นาฬิกา 24 นาที 51 วินาที"},
                    TLocaleCase{"ru_RU", "15.06.2004 20:24:51"}),
    [](const testing::TestParamInfo<TLocaleCase>& row) { return std::string(row.param.Name); });

// The day period stands where the locale puts it, morning and evening alike.
TEST(DateTimeLocales, DayPeriodOfTheLocaleDataIsWritten) {
    const TDateTimeLocale locale = DateTimeLocaleOf(QLocale(QStringLiteral("zh_TW")));
    EXPECT_EQ(FormatDateTime("", {2004, 6, 15, 9, 5, 7, 0, 2}, locale), "2004/6/15 上午9:05:07");
    EXPECT_EQ(FormatDateTime("tt", kEvening, locale), "下午8:24:51");
}

TEST(DateTimeLocales, ArabicDateSeparatorIsTheVisibleSlash) {
    const TDateTimeLocale locale = DateTimeLocaleOf(QLocale(QStringLiteral("ar_EG")));
    EXPECT_EQ(locale.DateSeparator, "/");
    EXPECT_EQ(FormatDateTime("dd/mm/yyyy", kEvening, locale), "١٥/٠٦/٢٠٠٤");
}

TEST(DateTimeLocales, QuotedTextAndQuotesInAPatternSurvive) {
    // Spanish long dates quote "de"; a pattern may also hold a quote itself.
    const TDateTimeLocale spanish = DateTimeLocaleOf(QLocale(QStringLiteral("es_ES")));
    EXPECT_EQ(FormatDateTime("dddddd", kEvening, spanish), "martes, 15 de junio de 2004");
    TDateTimeLocale quoted = spanish;
    quoted.ShortTimeFormat = "hh'\"'nn";
    EXPECT_EQ(FormatDateTime("t", kEvening, quoted), "20\"24");
}
}  // namespace
