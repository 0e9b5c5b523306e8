/*
 * Checks the colour-name table and the conversions between colours and text. Each of the 52 names
 * maps to its own value in both directions. A value without a name is written as '$' plus eight
 * upper-case hex digits. Reading accepts names in any case, '$' hex of up to eight digits and
 * decimal numbers that fit in 32 bits, and rejects anything else.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ColourNames.h"

namespace {

TEST(ColourNames, AllFiftyTwoNamesRoundTrip) {
    ASSERT_EQ(ColourNames().size(), 52u);
    std::set<std::string> names;
    std::set<TColour> values;
    for (const TColourName& named : ColourNames()) {
        names.insert(named.Name);
        values.insert(named.Value);
        EXPECT_EQ(ColourToText(named.Value), named.Name);
        EXPECT_EQ(ColourFromText(named.Name), named.Value) << named.Name;
    }
    EXPECT_EQ(names.size(), 52u);
    EXPECT_EQ(values.size(), 52u) << "two names for one colour could not both round-trip";
}

TEST(ColourNames, WrittenByNameOrAsEightUpperCaseHexDigits) {
    const struct {
        TColour Colour;
        const char* Text;
    } cases[] = {
        {0x0000FF, "clRed"},
        {0x030201, "$00030201"},  // red 1, green 2, blue 3
        {0xFF00000C, "clAppWorkSpace"},
        {0xFF000019, "$FF000019"},  // system colour 25 has no name
        {0x1FFFFFFF, "clNone"},
        {0x20000000, "clDefault"},
        {0xABCDEF, "$00ABCDEF"},
    };
    // 0xABCDEF has no name, so it is written padded to eight digits as $00ABCDEF.
    for (const auto& c : cases) EXPECT_EQ(ColourToText(c.Colour), c.Text);
}

TEST(ColourNames, ReadingAcceptsAnyCaseDecimalAndHex) {
    const struct {
        const char* Text;
        std::optional<TColour> Colour;
    } cases[] = {
        {"clRed", 0x0000FF},
        {"CLRED", 0x0000FF},
        {"clmoneygreen", 0xC0DCC0},
        {"$00FF8000", 0x00FF8000},
        {"$ff", 0xFF},
        {"$FF00000C", 0xFF00000C},
        {"255", 0xFF},
        {"0", 0},
        {"-1", 0xFFFFFFFF},
        {"4294967295", 0xFFFFFFFF},
        {"4294967296", std::nullopt},
        {"", std::nullopt},
        {"$", std::nullopt},
        {"$123456789", std::nullopt},
        {"$12G", std::nullopt},
        {"12a", std::nullopt},
        {"red", std::nullopt},
        {"clRed ", std::nullopt},
        {"0x12", std::nullopt},
    };
    // "-1" and "4294967295" both read as 0xFFFFFFFF, but "4294967296" needs 33 bits and gives
    // nullopt. Nine hex digits after '$' are rejected the same way, as are a trailing blank and a
    // '0x' prefix.
    for (const auto& c : cases) EXPECT_EQ(ColourFromText(c.Text), c.Colour) << '"' << c.Text << '"';
}

}  // namespace
