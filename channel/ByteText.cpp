/*
 * Converts stored byte values to and from characters. A value that is valid UTF-8 throughout is
 * decoded as UTF-8; any other is read byte by byte as Windows-1252. BytesFromText turns edited
 * text back into bytes, keeping the original bytes or their encoding where it can. ValidSequence
 * is the one UTF-8 check, shared by IsUtf8 and CharactersOfBytes, and AppendUtf8 is the one
 * encoder.
 */
#include "ByteText.h"

#include <array>
#include <cstdint>

namespace {
// Windows-1252's characters of the bytes 0x80..0x9F; the free bytes stand
// for the control characters of their own number.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Bytes outside 0x80..0x9F are their own code point, so 0xE9 gives U+00E9; only that range goes
// through the table.
char32_t Windows1252Character(uint8_t byte) {
    return byte >= 0x80 && byte <= 0x9F ? kWindows1252High[byte - 0x80] : byte;
}

// The byte of a character in Windows-1252, or -1 when it has none.
int Windows1252Byte(char32_t point) {
    // The inverse of Windows1252Character: code points that map to themselves return at once, and
    // the rest are found by a linear search of the 32 table entries.
    if (point < 0x80 || (point >= 0xA0 && point <= 0xFF)) return static_cast<int>(point);
    for (size_t i = 0; i < kWindows1252High.size(); ++i)
        if (kWindows1252High[i] == point) return static_cast<int>(0x80 + i);
    return -1;
}

// The length of the valid UTF-8 sequence at `i` and its code point, or 0.
size_t ValidSequence(std::string_view bytes, size_t i, char32_t& point) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(bytes[k]); };
    const uint8_t lead = byte(i);
    size_t length = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        point = lead;
        return 1;
    }
    // A stray continuation byte (0x80..0xBF), or a lead of 0xF8 and above, matches no pattern and
    // fails. Example: C3 A9 takes length 2 and point 0x03, then (0x03 << 6) | 0x29 = 0xE9.
    if ((lead & 0xE0) == 0xC0) length = 2, minimum = 0x80, point = lead & 0x1F;
    else if ((lead & 0xF0) == 0xE0) length = 3, minimum = 0x800, point = lead & 0x0F;
    else if ((lead & 0xF8) == 0xF0) length = 4, minimum = 0x10000, point = lead & 0x07;
    else return 0;
    // A sequence cut off by the end of the value is invalid; this is checked before any
    // continuation byte is read.
    if (i + length > bytes.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        point = (point << 6) | (byte(i + k) & 0x3F);
    }
    // Rejects overlong forms (C0 80 decodes to 0, below the minimum 0x80), values past U+10FFFF
    // and UTF-16 surrogates.
    if (point < minimum || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return 0;
    return length;
}

void AppendUtf8(std::string& out, char32_t point) {
    if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        out += static_cast<char>(0xC0 | (point >> 6));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        out += static_cast<char>(0xE0 | (point >> 12));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (point >> 18));
        out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
}

// The code points of a text; a lone surrogate is no character and becomes U+FFFD.
std::u32string CodePoints(const QString& text) {
    std::u32string points;
    points.reserve(static_cast<size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            points += QChar::surrogateToUcs4(unit, text[i + 1].unicode());
            ++i;
        } else {
            // A lone surrogate becomes U+FFFD, which has no Windows-1252 byte, so BytesFromText
            // then writes the whole text as UTF-8.
            points += QChar::isSurrogate(unit) ? U'\uFFFD' : char32_t(unit);
        }
    }
    return points;
}
}  // namespace

bool IsUtf8(std::string_view bytes) {
    char32_t point = 0;
    // An empty value counts as UTF-8; one bad sequence anywhere makes the whole value
    // Windows-1252.
    for (size_t i = 0; i < bytes.size();) {
        const size_t length = ValidSequence(bytes, i, point);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::u32string CharactersOfBytes(std::string_view bytes) {
    std::u32string points;
    points.reserve(bytes.size());
    // The choice covers the whole value: a file name with one stray byte has all its bytes read as
    // Windows-1252.
    if (!IsUtf8(bytes)) {
        for (const char byte : bytes) points += Windows1252Character(static_cast<uint8_t>(byte));
        return points;
    }
    char32_t point = 0;
    for (size_t i = 0; i < bytes.size();) {
        i += ValidSequence(bytes, i, point);
        points += point;
    }
    return points;
}

std::string Utf8OfBytes(std::string_view bytes) {
    if (IsUtf8(bytes)) return std::string(bytes);
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char32_t point : CharactersOfBytes(bytes)) AppendUtf8(text, point);
    return text;
}

QString TextFromBytes(std::string_view bytes) {
    const std::u32string points = CharactersOfBytes(bytes);
    return QString::fromUcs4(points.data(), static_cast<qsizetype>(points.size()));
}

std::string BytesFromText(const QString& text, std::string_view replaced) {
    // An unedited text gives back the stored bytes exactly, even where encoding its characters
    // afresh would give other bytes.
    if (!replaced.empty() && TextFromBytes(replaced) == text) return std::string(replaced);
    const std::u32string points = CodePoints(text);
    std::string bytes;
    bytes.reserve(points.size());
    // An empty `replaced` counts as UTF-8, so a new value is written as UTF-8. Example: "caf\xE9"
    // edited to "cafés" stays Windows-1252, one byte per character. Adding U+0436 breaks the loop,
    // and the size check sends the whole text to UTF-8.
    if (!IsUtf8(replaced)) {
        for (const char32_t point : points) {
            const int byte = Windows1252Byte(point);
            if (byte < 0) break;
            bytes += static_cast<char>(byte);
        }
        if (bytes.size() == points.size()) return bytes;
        bytes.clear();
    }
    for (const char32_t point : points) AppendUtf8(bytes, point);
    return bytes;
}
