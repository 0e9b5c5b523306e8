/*
 * Tests the settings-file reader and writer. TIniFile parses text into sections and keys, and
 * reads match section and key names without regard to case. It keeps every original line, so a
 * write changes a value where it stands or adds lines, and comments, blank lines, line endings, a
 * byte order mark and damaged lines are left as they were. Read and Save tie it to files, and
 * Read's status tells a missing file from one that cannot be read.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <string>

#include "IniFile.h"
#include "SettingsTestFiles.h"

namespace {

TIniFile Parsed(const std::string& text) {
    TIniFile ini;
    ini.Parse(text);
    return ini;
}

TEST(IniFile, NamesMatchWithoutRegardToCase) {
    const TIniFile ini = Parsed("[camera1]\ninterval=25\n[CAMERA2]\nInterval1=7\n");
    EXPECT_EQ(ini.ReadInteger("Camera1", "Interval", 10), 25);
    EXPECT_EQ(ini.ReadInteger("CAMERA1", "INTERVAL", 10), 25);
    EXPECT_EQ(ini.ReadInteger("camera2", "interval1", 10), 7);
    // Interval1 is a different key, so Camera2 has no Interval and the default 10 comes back.
    EXPECT_EQ(ini.ReadInteger("Camera2", "Interval", 10), 10);
}

TEST(IniFile, IntegersAndBooleans) {
    const struct {
        const char* Value;
        int Integer;   // default 10
        bool Boolean;  // default true
    } cases[] = {
        {"25", 25, true},
        {"-3", -3, true},
        {"0", 0, false},
        {"0012", 12, true},
        {"2", 2, true},
        {"12a", 10, true},
        {"", 10, true},
        {"+5", 10, true},
        {" 5", 10, true},  // blanks are part of the value
        {"5 ", 10, true},
        {"-", 10, true},
        {"2147483647", 2147483647, true},
        {"2147483648", 10, true},  // beyond int, but still a number for a boolean
        {"99999999999999999999", 10, true},
        {"yes", 10, true},
    };
    // An integer may only be an optional minus and digits that fit in int; anything else, blanks
    // included, gives the default. The boolean column differs from the integer column only for
    // "2147483648".
    for (const auto& c : cases) {
        const TIniFile ini = Parsed(std::string("[S]\nk=") + c.Value + "\n");
        EXPECT_EQ(ini.ReadInteger("S", "k", 10), c.Integer) << '"' << c.Value << '"';
        EXPECT_EQ(ini.ReadBool("S", "k", true), c.Boolean) << '"' << c.Value << '"';
    }
    EXPECT_FALSE(Parsed("[S]\nk=0\n").ReadBool("S", "k", true));
    EXPECT_FALSE(Parsed("[S]\nk=x\n").ReadBool("S", "k", false));
    // "x" keeps the default false, while "-1" reads as true even with a false default.
    EXPECT_TRUE(Parsed("[S]\nk=-1\n").ReadBool("S", "k", false));
}

TEST(IniFile, TextsAreTakenAsWritten) {
    const TIniFile ini =
        Parsed("[S]\nEmpty=\nBlanks=  hh:mm  \nQuoted=\"a b\"\nEquals=a=b\n  Spaced  =x\n");
    EXPECT_EQ(ini.ReadString("S", "Empty", "default"), "");
    EXPECT_EQ(ini.ReadString("S", "Missing", "default"), "default");
    EXPECT_EQ(ini.ReadString("S", "Blanks", ""), "  hh:mm  ");
    EXPECT_EQ(ini.ReadString("S", "Quoted", ""), "\"a b\"");
    EXPECT_EQ(ini.ReadString("S", "Equals", ""), "a=b");
    // Blanks around a key name are dropped, unlike blanks in a value.
    EXPECT_EQ(ini.ReadString("S", "Spaced", ""), "x");
    EXPECT_EQ(ini.ReadString("Missing", "Empty", "default"), "default");
}

TEST(IniFile, LongValuesAreCutTo2047Characters) {
    const std::string ascii(3000, 'a');
    EXPECT_EQ(Parsed("[S]\nk=" + ascii + "\n").ReadString("S", "k", ""), ascii.substr(0, 2047));
    EXPECT_EQ(Parsed("[S]\nk=" + ascii.substr(0, 2047)).ReadString("S", "k", "").size(), 2047u);

    std::string accented;
    for (int i = 0; i < 2100; ++i) accented += "\xC3\xA9";  // é
    const std::string read = Parsed("[S]\nk=" + accented + "\n").ReadString("S", "k", "");
    // The cut counts characters, not bytes: each é is two UTF-8 bytes, so 2047 of them are 4094
    // bytes.
    EXPECT_EQ(read, accented.substr(0, 2 * 2047)) << "cut after 2047 whole characters";
}

TEST(IniFile, ASectionWrittenTwiceCountsAsOneAndTheFirstKeyWins) {
    const TIniFile ini = Parsed("[S]\nk=1\nk=2\n[T]\nj=5\n[s]\nk=3\nj=4\n");
    // [S] and [s] are one section, and k reads 1 from its first line; ReadSection lists every key
    // line of both copies in file order.
    EXPECT_EQ(ini.ReadInteger("S", "k", 0), 1);
    EXPECT_EQ(ini.ReadInteger("S", "j", 0), 4) << "a key only in the second copy counts";
    EXPECT_EQ(ini.ReadInteger("T", "j", 0), 5);
    const std::vector<std::pair<std::string, std::string>> keys = {
        {"k", "1"}, {"k", "2"}, {"k", "3"}, {"j", "4"}};
    EXPECT_EQ(ini.ReadSection("s"), keys);
}

TEST(IniFile, WritesToASectionWrittenTwiceChangeEachKeyWhereItStands) {
    TIniFile ini = Parsed("; mine\n[Fotello]\nTray=0\n\n[Other]\nx=1\n[FOTELLO]\nFrames=250\n; note\n");
    ini.WriteInteger("Fotello", "Frames", 300);
    ini.WriteInteger("Fotello", "Tray", 1);
    ini.WriteInteger("Fotello", "Hints", 1);  // new: to the first copy
    // Frames changes inside the second copy and Tray inside the first; the new Hints goes after
    // the first copy's last key, before its blank line.
    EXPECT_EQ(ini.Text(),
              "; mine\n[Fotello]\nTray=1\nHints=1\n\n[Other]\nx=1\n[FOTELLO]\nFrames=300\n; note\n");
}

TEST(IniFile, DamagedLinesEndOrSkipButNeverBreakTheRest) {
    using namespace std::string_literals;
    const std::string text =
        "\x01\xFF garbage\0\nk=0\n[A]\nno equals sign\n=no name\na=1\n[B\nb=2\n[C]\nc=3"s;
    const TIniFile ini = Parsed(text);
    EXPECT_EQ(ini.ReadInteger("A", "a", 0), 1);
    EXPECT_EQ(ini.ReadInteger("A", "b", 0), 0) << "an unclosed header ends section A";
    EXPECT_EQ(ini.ReadInteger("C", "c", 0), 3);
    EXPECT_EQ(ini.Text(), text + "\n") << "every line is kept";
}

TEST(IniFile, WritesKeepPlacesAndAddAtTheEndOfTheSection) {
    TIniFile ini = Parsed(
        "; top comment\n"
        "[Camera1]\n"
        "INTERVAL=25\n"
        "; about zoom\n"
        "Zoom=12\n"
        "\n"
        "; next comes camera 2\n"
        "[Other]\n"
        "Keep=me\n");
    // Interval matches INTERVAL, and the line keeps its upper-case name. New keys go after Zoom,
    // the section's last key, before the blank line and comment that lead into [Other].
    ini.WriteInteger("camera1", "Interval", 30);
    ini.WriteString("Camera1", "New", "x");
    ini.WriteBool("Camera1", "Newer", true);
    // Missing sections are appended at the end, each after a blank line, and 0x0000FF is written
    // by its name clRed.
    ini.WriteColour("Fotello", "BorderColour", 0x0000FF);
    ini.WriteString("Empty", "Key", "");
    EXPECT_EQ(ini.Text(),
              "; top comment\n"
              "[Camera1]\n"
              "INTERVAL=30\n"
              "; about zoom\n"
              "Zoom=12\n"
              "New=x\n"
              "Newer=1\n"
              "\n"
              "; next comes camera 2\n"
              "[Other]\n"
              "Keep=me\n"
              "\n"
              "[Fotello]\n"
              "BorderColour=clRed\n"
              "\n"
              "[Empty]\n"
              "Key=\n");
}

TEST(IniFile, NewKeyInASectionWithoutKeysFollowsItsComments) {
    TIniFile ini = Parsed("[A]\n; about A\n\n[B]\n");
    ini.WriteString("A", "k", "v");
    // With no keys in A, k goes after A's comment and before the blank line.
    EXPECT_EQ(ini.Text(), "[A]\n; about A\nk=v\n\n[B]\n");
}

TEST(IniFile, LineEndingsAndByteOrderMarkAreKept) {
    TIniFile ini = Parsed("\xEF\xBB\xBF[S]\r\na=1\r\n");
    EXPECT_EQ(ini.ReadInteger("S", "a", 0), 1);
    ini.WriteInteger("S", "b", 2);
    // b=2 takes the CRLF ending of the existing lines, and the byte order mark stays first.
    EXPECT_EQ(ini.Text(), "\xEF\xBB\xBF[S]\r\na=1\r\nb=2\r\n");
}

// A file edited with several tools: every line keeps its own ending, and a
// value that ends in CR keeps it, however often the file is saved.
TEST(IniFile, MixedLineEndingsAndATrailingCrSurviveEverySave) {
    const std::string file = "[S]\na=1\r\nText=caf\xE9\r\r\nb=2\n[T]\r\nc=x\n";
    // The lines end in LF, CRLF and CR CR LF, and the Text value keeps a CR before its CRLF
    // ending.
    TIniFile ini = Parsed(file);
    EXPECT_EQ(ini.ReadInteger("S", "a", 0), 1);
    EXPECT_EQ(ini.ReadString("S", "Text", ""), "caf\xE9\r");
    for (int save = 0; save < 3; ++save) {
        for (const char* key : {"a", "Text", "b"})
            ini.WriteString("S", key, ini.ReadString("S", key, ""));
        ini.WriteString("T", "c", "x");
        // Each round parses the written text again, so any change a save made would show up as a
        // difference from the original file.
        ini = Parsed(ini.Text());
        EXPECT_EQ(ini.Text(), file) << save;
    }
    // New lines take the first line's ending; a new value that ends in CR
    // gets a line that keeps it.
    ini.WriteString("T", "d", "v\r");
    ini.WriteString("T", "e", "w");
    // d's value ends in CR, so its line gets CRLF after it; e takes the LF of the first line.
    EXPECT_EQ(ini.Text(), file + "d=v\r\r\ne=w\n");
    EXPECT_EQ(Parsed(ini.Text()).ReadString("T", "d", ""), "v\r");
}

TEST(IniFile, AValueCannotAddLines) {
    TIniFile ini;
    ini.WriteString("S", "Text", "one\r\n[Evil]\nk=v");
    // CR and LF in a value each become a blank, so the value stays on one line and cannot start an
    // [Evil] section.
    EXPECT_EQ(ini.Text(), "[S]\nText=one  [Evil] k=v\n");
}

TEST(IniFile, ReadSectionListsKeysInFileOrder) {
    const TIniFile ini = Parsed("[Sources]\nB=2\n; c\nA=1\n B = 3\n[X]\nC=4\n");
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"B", "2"}, {"A", "1"}, {"B", " 3"}};
    // Key names are trimmed but " 3" keeps its leading blank, and the repeated B stays a separate
    // entry.
    EXPECT_EQ(ini.ReadSection("sources"), expected);
    EXPECT_TRUE(ini.ReadSection("None").empty());
}

TEST(IniFile, ReadStatusTellsMissingFromUnreadable) {
    QTemporaryDir folder;
    const std::string dir = folder.path().toStdString();
    TIniFile ini;
    std::string error;
    EXPECT_EQ(ini.Read(dir + "/none.ini", &error), TIniFile::TReadStatus::NoFile);
    // Reading a folder as a file is Unreadable, the error names the path, and the text stays
    // empty.
    EXPECT_EQ(ini.Read(dir, &error), TIniFile::TReadStatus::Unreadable);
    EXPECT_NE(error.find(dir), std::string::npos) << error;
    EXPECT_EQ(ini.Text(), "");

    WriteWholeFile(dir + "/a.ini", "[S]\nk=5");
    EXPECT_EQ(ini.Read(dir + "/a.ini"), TIniFile::TReadStatus::Read);
    EXPECT_EQ(ini.ReadInteger("S", "k", 0), 5);
    ini.WriteInteger("S", "j", 6);
    ini.Save(dir + "/a.ini");
    // Save writes the newline that the input lacked after k=5.
    EXPECT_EQ(ReadWholeFile(dir + "/a.ini"), "[S]\nk=5\nj=6\n");
}

}  // namespace
