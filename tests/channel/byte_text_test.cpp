#include <gtest/gtest.h>

#include <string>

#include "ByteText.h"

TEST(ByteText, EveryByteStringComesBackUnchanged) {
    using namespace std::string_literals;
    const std::string cases[] = {
        "",
        "/srv/cam/plain.jpg",
        "/srv/cam/caf\xC3\xA9.jpg",       // UTF-8
        "/srv/cam/caf\xE9.jpg",           // Latin-1
        "\xFF\xFE\x80\xBF",               // no UTF-8 at all
        "\xC3",                           // cut-off sequence
        "\xC0\xAF",                       // overlong "/"
        "\xED\xA0\x80",                   // an encoded surrogate
        "\xF4\x90\x80\x80",               // past U+10FFFF
        "\xF0\x9F\x93\xB7 camera",        // outside the basic plane
        "nul\0inside"s,
    };
    for (const std::string& bytes : cases) EXPECT_EQ(BytesFromText(TextFromBytes(bytes)), bytes) << bytes;
}

TEST(ByteText, ValidUtf8ShowsAsItsCharactersAndTypedTextIsUtf8) {
    EXPECT_EQ(TextFromBytes("caf\xC3\xA9"), QStringLiteral(u"café"));
    EXPECT_EQ(BytesFromText(QStringLiteral(u"café 📷")), "caf\xC3\xA9 \xF0\x9F\x93\xB7");
    // A stray lone surrogate that does not stand for a byte is no byte of ours.
    EXPECT_EQ(BytesFromText(QString(QChar(0xD800))), "\xEF\xBF\xBD");
    EXPECT_EQ(TextFromBytes("caf\xE9").size(), 4);
}
