/*
 * Byte-level helpers for the settings file: case folding for A-Z only, trimming of blanks and
 * tabs, and strict decimal parsing that detects overflow.
 */
#include "AsciiText.h"

#include <limits>

namespace {
char FoldCase(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
}  // namespace

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (FoldCase(a[i]) != FoldCase(b[i])) return false;
    }
    return true;
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::optional<long long> ParseDecimal(std::string_view text) {
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    // Accumulated as a negative number so that the most negative value fits.
    constexpr long long kLowest = std::numeric_limits<long long>::min();
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const int digit = c - '0';
        // Refuses before value * 10 - digit would drop below the minimum; division truncates
        // toward zero, which rounds this negative bound up, so the test is exact.
        if (value < (kLowest + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // "9223372036854775808" reaches the minimum but has no positive counterpart, so it is
        // refused; with a minus sign it is accepted. "12" gives -12, then 12.
        if (value == kLowest) return std::nullopt;
        value = -value;
    }
    return value;
}
