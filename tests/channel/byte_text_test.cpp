#include <gtest/gtest.h>

#include <QSet>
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
    for (const std::string& bytes : cases) {
        EXPECT_EQ(BytesFromText(TextFromBytes(bytes), bytes), bytes) << bytes;
        // An edit keeps the bytes it did not touch, in the value's own encoding.
        EXPECT_EQ(BytesFromText(TextFromBytes(bytes) + "!", bytes), bytes + "!") << bytes;
        EXPECT_EQ(BytesFromText(QChar('<') + TextFromBytes(bytes), bytes), "<" + bytes) << bytes;
    }
}

// Files edited with Windows tools hold Windows-1252: shown as such, every
// byte its own character, and kept as those bytes.
TEST(ByteText, BytesThatAreNotUtf8ShowAsWindows1252) {
    EXPECT_EQ(TextFromBytes("Tor \xC4\xD6\xDC caf\xE9"), QStringLiteral(u"Tor ÄÖÜ café"));
    EXPECT_EQ(TextFromBytes("\x80 \x9F \x8A \x81"), QStringLiteral(u"€ Ÿ Š \u0081"));
    EXPECT_EQ(Utf8OfBytes("caf\xE9 \x80"), "caf\xC3\xA9 \xE2\x82\xAC");
    EXPECT_EQ(Utf8OfBytes("caf\xC3\xA9"), "caf\xC3\xA9");
    // One value, one encoding: UTF-8 inside a value that is not UTF-8 is Windows-1252 too.
    EXPECT_EQ(TextFromBytes("\xE9\xC3\xA9"), QStringLiteral(u"éÃ©"));
    QSet<QString> shown;
    for (int byte = 0; byte < 256; ++byte) {
        const std::string bytes = {static_cast<char>(byte), '\xFF'};
        const QString text = TextFromBytes(bytes);
        ASSERT_EQ(text.size(), 2) << byte;
        EXPECT_EQ(BytesFromText(text + "x", bytes), bytes + "x") << byte;
        shown.insert(text);
    }
    EXPECT_EQ(shown.size(), 256);
    // Text that Windows-1252 cannot hold turns the value into UTF-8.
    EXPECT_EQ(BytesFromText(QStringLiteral(u"café 日本"), "caf\xE9"), "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC");
    // A UTF-8 value stays UTF-8.
    EXPECT_EQ(BytesFromText(QStringLiteral(u"café"), "cafe"), "caf\xC3\xA9");
}

TEST(ByteText, ValidUtf8ShowsAsItsCharactersAndTypedTextIsUtf8) {
    EXPECT_EQ(TextFromBytes("caf\xC3\xA9"), QStringLiteral(u"café"));
    EXPECT_EQ(BytesFromText(QStringLiteral(u"café 📷")), "caf\xC3\xA9 \xF0\x9F\x93\xB7");
    // A stray lone surrogate that does not stand for a byte is no byte of ours.
    EXPECT_EQ(BytesFromText(QString(QChar(0xD800))), "\xEF\xBF\xBD");
    EXPECT_EQ(TextFromBytes("caf\xE9").size(), 4);
}
