/*
 * Converts colours to and from settings text through one table of names. Writing prefers a name
 * and falls back to "$" and eight hex digits. Reading tries a name in any case, then "$" hex, then
 * a signed or unsigned decimal. Every value in the table is distinct, so each named colour writes
 * out and reads back as the same value.
 */
#include "ColourNames.h"

#include <cstdint>
#include <cstdio>

#include "AsciiText.h"

namespace {

// System colours are this base plus an index, so they lie above every fixed colour in the table
// and never collide with one.
constexpr TColour kSystem = 0xFF000000;

constexpr TColourName kColourNames[] = {
    {"clBlack", 0x000000},
    {"clMaroon", 0x000080},
    {"clGreen", 0x008000},
    {"clOlive", 0x008080},
    {"clNavy", 0x800000},
    {"clPurple", 0x800080},
    {"clTeal", 0x808000},
    {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0},
    {"clRed", 0x0000FF},
    {"clLime", 0x00FF00},
    {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},
    {"clFuchsia", 0xFF00FF},
    {"clAqua", 0xFFFF00},
    {"clWhite", 0xFFFFFF},
    {"clMoneyGreen", 0xC0DCC0},
    {"clSkyBlue", 0xF0CAA6},
    {"clCream", 0xF0FBFF},
    {"clMedGray", 0xA4A0A0},
    {"clScrollBar", kSystem + 0},
    {"clBackground", kSystem + 1},
    {"clActiveCaption", kSystem + 2},
    {"clInactiveCaption", kSystem + 3},
    {"clMenu", kSystem + 4},
    {"clWindow", kSystem + 5},
    {"clWindowFrame", kSystem + 6},
    {"clMenuText", kSystem + 7},
    {"clWindowText", kSystem + 8},
    {"clCaptionText", kSystem + 9},
    {"clActiveBorder", kSystem + 10},
    {"clInactiveBorder", kSystem + 11},
    {"clAppWorkSpace", kSystem + 12},
    {"clHighlight", kSystem + 13},
    {"clHighlightText", kSystem + 14},
    {"clBtnFace", kSystem + 15},
    {"clBtnShadow", kSystem + 16},
    {"clGrayText", kSystem + 17},
    {"clBtnText", kSystem + 18},
    {"clInactiveCaptionText", kSystem + 19},
    {"clBtnHighlight", kSystem + 20},
    {"cl3DDkShadow", kSystem + 21},
    {"cl3DLight", kSystem + 22},
    {"clInfoText", kSystem + 23},
    {"clInfoBk", kSystem + 24},
    {"clHotLight", kSystem + 26},
    {"clGradientActiveCaption", kSystem + 27},
    {"clGradientInactiveCaption", kSystem + 28},
    {"clMenuHighlight", kSystem + 29},
    {"clMenuBar", kSystem + 30},
    {"clNone", 0x1FFFFFFF},
    {"clDefault", 0x20000000},
};

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // -1 marks a non-hex character, which makes HexColour refuse the whole text.
    return -1;
}

// "$" and one to eight hex digits.
std::optional<TColour> HexColour(std::string_view digits) {
    // Eight digits fill 32 bits, the width DecimalColour keeps too; more would shift leading
    // digits out, so they are refused. A "$" alone leaves no digits and fails.
    if (digits.empty() || digits.size() > 8) return std::nullopt;
    TColour value = 0;
    for (char c : digits) {
        const int digit = HexDigit(c);
        if (digit < 0) return std::nullopt;
        value = value << 4 | static_cast<TColour>(digit);
    }
    return value;
}

// A decimal colour is a 32-bit value; a negative one stands for its
// two's-complement bits, as a signed colour value would be written.
std::optional<TColour> DecimalColour(std::string_view text) {
    const std::optional<long long> value = ParseDecimal(text);
    // "-1" and "4294967295" both give 0xFFFFFFFF; "-2147483649" and "4294967296" are refused.
    if (!value || *value < INT32_MIN || *value > UINT32_MAX) return std::nullopt;
    return static_cast<TColour>(static_cast<uint32_t>(*value));
}

}  // namespace

std::span<const TColourName> ColourNames() {
    return kColourNames;
}

std::string ColourToText(TColour colour) {
    for (const TColourName& named : kColourNames) {
        if (named.Value == colour) return named.Name;
    }
    char text[16];
    // For colours outside the table: "$", eight digits and the terminator need 10 of the 16 bytes.
    std::snprintf(text, sizeof text, "$%08X", static_cast<unsigned>(colour));
    return text;
}

std::optional<TColour> ColourFromText(std::string_view text) {
    for (const TColourName& named : kColourNames) {
        if (EqualIgnoringCase(text, named.Name)) return named.Value;
    }
    // Names are tried first, so a name is never parsed as a number. Text after "$" is only ever
    // read as hex, and empty text ends in ParseDecimal's refusal.
    if (!text.empty() && text.front() == '$') return HexColour(text.substr(1));
    return DecimalColour(text);
}
