// The user's regional date and time settings, taken from Qt's system locale
// and rewritten into the program's own format tokens.
#include "SystemDateTimeLocale.h"

#include <QStringList>

#include <algorithm>
#include <vector>

namespace {
// One piece of a Qt date/time pattern: a run of one token letter, or text.
struct TPiece {
    QString Text;
    bool Token = false;
};

bool IsQtTokenLetter(QChar c) {
    return c == 'd' || c == 'M' || c == 'y' || c == 'H' || c == 'h' || c == 'm' || c == 's' || c == 'z' ||
           c == 'a' || c == 'A' || c == 't';
}

// Splits a Qt pattern into token runs and text ('' in quotes is one quote).
std::vector<TPiece> Pieces(const QString& pattern) {
    std::vector<TPiece> pieces;
    const auto text = [&](const QString& s) {
        if (!pieces.empty() && !pieces.back().Token) pieces.back().Text += s;
        else pieces.push_back({s, false});
    };
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern[i];
        if (c == '\'') {
            if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
                text(QStringLiteral("'"));
                i += 2;
                continue;
            }
            QString quoted;
            qsizetype j = i + 1;
            for (; j < pattern.size(); ++j) {
                if (pattern[j] != '\'') {
                    quoted += pattern[j];
                } else if (j + 1 < pattern.size() && pattern[j + 1] == '\'') {
                    quoted += '\'';
                    ++j;
                } else {
                    break;
                }
            }
            text(quoted);
            i = j + 1;
        } else if (c == 'a' || c == 'A') {
            // a, A, ap, AP, Ap, aP: one am/pm token
            const qsizetype length = i + 1 < pattern.size() && (pattern[i + 1] == 'p' || pattern[i + 1] == 'P') ? 2 : 1;
            pieces.push_back({pattern.mid(i, length), true});
            i += length;
        } else if (c == 'B' || c == 'b') {
            // The locale data's day period ("Bh:mm:ss" in zh_TW), which Qt
            // leaves as a letter: the locale's am/pm text, on the 12-hour clock.
            qsizetype j = i;
            while (j < pattern.size() && pattern[j] == c) ++j;
            pieces.push_back({QStringLiteral("Ap"), true});  // the text as the locale writes it
            i = j;
        } else if (IsQtTokenLetter(c)) {
            qsizetype j = i;
            while (j < pattern.size() && pattern[j] == c) ++j;
            pieces.push_back({pattern.mid(i, j - i), true});
            i = j;
        } else {
            text(QString(c));
            ++i;
        }
    }
    return pieces;
}

bool Strippable(QChar c, bool before) {
    if (c.isSpace()) return true;
    const QChar::Category category = c.category();
    return before ? category == QChar::Punctuation_Open : category == QChar::Punctuation_Close;
}

// Leaves the time zone out, with the blanks and opening brackets before it
// and the blanks and closing brackets after it.
void DropTimeZone(std::vector<TPiece>& pieces) {
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (!pieces[i].Token || pieces[i].Text[0] != 't') continue;
        bool blankGone = false;
        if (i > 0 && !pieces[i - 1].Token) {
            QString& before = pieces[i - 1].Text;
            while (!before.isEmpty() && Strippable(before.back(), true)) {
                blankGone |= before.back().isSpace();
                before.chop(1);
            }
        }
        if (i + 1 < pieces.size() && !pieces[i + 1].Token) {
            QString& after = pieces[i + 1].Text;
            qsizetype n = 0;
            while (n < after.size() && Strippable(after[n], false)) {
                blankGone |= after[n].isSpace();
                ++n;
            }
            after.remove(0, n);
        }
        pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(i));
        // Between two other pieces a blank still parts them.
        const auto holdsText = [](const TPiece& p) { return !p.Text.isEmpty(); };
        const auto at = pieces.begin() + static_cast<std::ptrdiff_t>(i);
        if (blankGone && std::any_of(pieces.begin(), at, holdsText) && std::any_of(at, pieces.end(), holdsText))
            pieces.insert(at, {QStringLiteral(" "), false});
        --i;
    }
}

// Text in the program's tokens: in double quotes, a double quote itself in
// single ones.
std::string Quoted(const QString& text) {
    std::string out;
    for (const QString& part : text.split('"')) {
        if (!part.isEmpty()) out += '"' + part.toStdString() + '"';
        out += "'\"'";
    }
    out.erase(out.size() - 3);  // no quote after the last part
    return out;
}

// Rewrites a Qt date/time pattern into the program's tokens (M month ->
// m, m minute -> n, H/h hour -> h, AP -> ampm).
std::string FromQtPattern(const QString& pattern, bool dropTimeZone) {
    std::vector<TPiece> pieces = Pieces(pattern);
    if (dropTimeZone) DropTimeZone(pieces);
    std::string out;
    for (const TPiece& piece : pieces) {
        if (!piece.Token) {
            if (!piece.Text.isEmpty()) out += Quoted(piece.Text);
            continue;
        }
        const QChar c = piece.Text[0];
        const size_t run = static_cast<size_t>(piece.Text.size());
        if (c == 'M') out += std::string(run, 'm');
        else if (c == 'm') out += std::string(run, 'n');
        else if (c == 'H' || c == 'h') out += std::string(run, 'h');
        else if (c == 'a' || c == 'A') out += "ampm";
        else if (c != 't') out += std::string(run, static_cast<char>(c.unicode()));
    }
    return out;
}

// The first visible separator of a pattern: not a token, a letter, a digit,
// a blank or an invisible mark (such as a right-to-left mark).
std::string FirstSeparator(const QString& pattern, const char* fallback) {
    for (const TPiece& piece : Pieces(pattern)) {
        if (piece.Token) continue;
        for (const QChar c : piece.Text) {
            const QChar::Category category = c.category();
            if (c.isLetterOrNumber() || c.isSpace() || c.isMark() || category == QChar::Other_Format ||
                category == QChar::Other_Control)
                continue;
            return QString(c).toStdString();
        }
    }
    return fallback;
}

// The case in which the time patterns show am/pm: AP upper, ap lower.
QString AmPmAsShown(const QString& text, const QString& timePattern) {
    for (const TPiece& piece : Pieces(timePattern)) {
        if (!piece.Token || (piece.Text[0] != 'a' && piece.Text[0] != 'A')) continue;
        if (piece.Text == "A" || piece.Text == "AP") return text.toUpper();
        if (piece.Text == "a" || piece.Text == "ap") return text.toLower();
        return text;
    }
    return text;
}
}  // namespace

TDateTimeLocale DateTimeLocaleOf(const QLocale& qt) {
    TDateTimeLocale locale;
    for (int i = 0; i < 7; ++i) {
        const int qtDay = i == 0 ? 7 : i;  // Qt counts Monday 1 .. Sunday 7
        locale.ShortDayNames[i] = qt.dayName(qtDay, QLocale::ShortFormat).toStdString();
        locale.LongDayNames[i] = qt.dayName(qtDay, QLocale::LongFormat).toStdString();
    }
    for (int i = 0; i < 12; ++i) {
        locale.ShortMonthNames[i] = qt.monthName(i + 1, QLocale::ShortFormat).toStdString();
        locale.LongMonthNames[i] = qt.monthName(i + 1, QLocale::LongFormat).toStdString();
    }
    const QString shortDate = qt.dateFormat(QLocale::ShortFormat);
    const QString shortTime = qt.timeFormat(QLocale::ShortFormat);
    const QString longTime = qt.timeFormat(QLocale::LongFormat);
    locale.DateSeparator = FirstSeparator(shortDate, "/");
    locale.TimeSeparator = FirstSeparator(shortTime, ":");
    locale.ShortDateFormat = FromQtPattern(shortDate, true);
    locale.LongDateFormat = FromQtPattern(qt.dateFormat(QLocale::LongFormat), true);
    locale.ShortTimeFormat = FromQtPattern(shortTime, true);
    locale.LongTimeFormat = FromQtPattern(longTime, true);
    locale.TimeAmString = AmPmAsShown(qt.amText(), longTime).toStdString();
    locale.TimePmString = AmPmAsShown(qt.pmText(), longTime).toStdString();
    const QList<uint> zero = qt.zeroDigit().toUcs4();
    if (zero.size() == 1)
        for (uint d = 0; d < 10; ++d) {
            const char32_t digit = static_cast<char32_t>(zero[0] + d);
            locale.Digits[d] = QString::fromUcs4(&digit, 1).toStdString();
        }
    return locale;
}

const TDateTimeLocale& SystemDateTimeLocale() {
    static const TDateTimeLocale locale = DateTimeLocaleOf(QLocale::system());
    return locale;
}
