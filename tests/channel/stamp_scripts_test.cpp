// The stamp in the scripts of other languages: every character is drawn by a
// font that has it (no missing-glyph box), and the text is shaped: Arabic
// joins and runs right to left, Thai marks stack, Indic letters form their
// clusters. Needs the fonts that the package recommends (fonts-noto-core,
// fonts-noto-cjk).
#include <gtest/gtest.h>

#include <QLocale>
#include <algorithm>
#include <set>

#include "FrameHelpers.h"
#include "OverlayStamp.h"
#include "StampFont.h"
#include "SystemDateTimeLocale.h"

namespace {
const TLocalTime kEvening = {2026, 6, 15, 20, 24, 51, 7, 1};

struct TScriptCase {
    const char* Locale;
    const char* Text;  // a user's stamp text in the locale's script
};

const TScriptCase kScripts[] = {
    {"ja_JP", "正門のカメラ"},       {"zh_CN", "前门摄像头"},      {"ko_KR", "정문 카메라"},
    {"th_TH", "ประตูหน้าที่จอดรถ"}, {"hi_IN", "मुख्य द्वार क्षेत्र"}, {"bn_IN", "প্রধান ফটক"},
    {"ar_EG", "البوابة الرئيسية"},
};

std::string Hex(char32_t point) {
    char text[12];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(point));
    return text;
}

// Characters that the face drawing them maps to glyph 0 (a box).
std::string Boxes(const TStampLayout& layout) {
    std::string boxes;
    for (const TStampCharacter& c : layout.Characters)
        if (c.Glyph == 0) boxes += Hex(c.Point) + " in " + StampFaceFile(c.Face) + "; ";
    return boxes;
}

// Pixels darkened on the red background instead of on the white box: a tail
// or mark that reaches beyond the line.
int InkOffTheBox(const TFrameBitmap& frame) {
    int off = 0;
    for (int y = 0; y < frame.Height(); ++y)
        for (int x = 0; x < frame.Width(); ++x) {
            const TBgr p = PixelAt(frame, x, y);
            off += p != TBgr{0, 0, 200} && !(p.B == p.G && p.G == p.R);
        }
    return off;
}

class StampScripts : public testing::TestWithParam<TScriptCase> {};

// The locale's month and day names, digits and day periods in every date
// form the stamp offers, and the user's text.
TEST_P(StampScripts, EveryCharacterHasAGlyphInTheFontThatDrawsIt) {
    const TDateTimeLocale locale = DateTimeLocaleOf(QLocale(QString::fromLatin1(GetParam().Locale)));
    std::set<char32_t> beyondLatin;
    for (const char* format : {"  hh:mm:ss   dd mmm yyyy", "", "dddddd", "mmmm dddd ampm"}) {
        TCameraChannel channel;
        channel.DateTimeFormat = format;
        channel.StampText = true;
        channel.OverlayText = GetParam().Text;
        const std::string stamp = ComposeStamp(channel, kEvening, locale);
        const TStampLayout layout = LayOutStampText(stamp);
        EXPECT_EQ(Boxes(layout), "") << stamp;
        EXPECT_TRUE(layout.Missing.empty()) << stamp;
        EXPECT_EQ(StampFontProblem(layout), "");
        for (const TStampCharacter& c : layout.Characters)
            if (c.Point >= 0x0590) beyondLatin.insert(c.Point);
        TFrameBitmap frame = UniformFrame(352, 288, 0, 0, 200);
        EXPECT_EQ(DrawStamp(frame, stamp, 3, 260), "");
        EXPECT_TRUE(HasStampAt(frame, 3, 260)) << stamp;
        EXPECT_EQ(InkOffTheBox(frame), 0) << stamp;
    }
    EXPECT_GE(beyondLatin.size(), 5u) << "the stamps hardly use the locale's script";
}

INSTANTIATE_TEST_SUITE_P(Locales, StampScripts, testing::ValuesIn(kScripts),
                         [](const testing::TestParamInfo<TScriptCase>& script) {
                             return std::string(script.param.Locale);
                         });

int XOf(const TStampLayout& layout, size_t character) {
    const auto glyph = std::find_if(layout.Glyphs.begin(), layout.Glyphs.end(),
                                    [&](const TStampGlyph& g) { return g.Character == character; });
    return glyph == layout.Glyphs.end() ? -1 : glyph->X;
}

// Hebrew and Arabic run right to left, numbers within them left to right;
// a line that starts in Arabic is a right-to-left line.
TEST(StampShaping, RightToLeftScriptsRunRightToLeft) {
    const TStampLayout mixed = LayOutStampText("abc \u05d0\u05d1\u05d2");  // abc אבג
    EXPECT_LT(XOf(mixed, 0), XOf(mixed, 2));
    EXPECT_GT(XOf(mixed, 4), XOf(mixed, 6));
    EXPECT_LT(XOf(mixed, 2), XOf(mixed, 6));  // the Hebrew word after the Latin one

    // "باب ٢٠٢٦": the word on the right, the year on its left in reading order
    const TStampLayout arabic = LayOutStampText("\u0628\u0627\u0628 \u0662\u0660\u0662\u0666");
    EXPECT_GT(XOf(arabic, 0), XOf(arabic, 2));
    EXPECT_LT(XOf(arabic, 4), XOf(arabic, 7));
    EXPECT_LT(XOf(arabic, 7), XOf(arabic, 2));
}

// Shaping gives other glyphs than the characters' own: joined Arabic
// letters, Indic conjuncts; Thai marks sit on their letter.
TEST(StampShaping, LettersJoinStackAndCombine) {
    const auto glyphsDiffer = [](const TStampLayout& layout) {
        std::set<uint32_t> own;
        for (const TStampCharacter& c : layout.Characters) own.insert(c.Glyph);
        return std::any_of(layout.Glyphs.begin(), layout.Glyphs.end(),
                           [&](const TStampGlyph& g) { return !own.count(g.Glyph); });
    };
    EXPECT_TRUE(glyphsDiffer(LayOutStampText("\u0628\u064a\u062a")));  // بيت, joined
    const TStampLayout conjunct = LayOutStampText("\u0915\u094d\u0937");  // क्ष
    EXPECT_TRUE(glyphsDiffer(conjunct));
    EXPECT_LT(conjunct.Glyphs.size(), 3u);
    // ที่: the vowel and the tone mark take no room of their own
    EXPECT_EQ(StampFontTextWidth("\u0e17\u0e35\u0e48"), StampFontTextWidth("\u0e17"));
    EXPECT_GT(StampFontTextWidth("\u0e17\u0e35\u0e48"), 0);
}

// Latin text stays in the stamp's own font; another script takes a fallback.
TEST(StampShaping, OwnFontFirstThenFallbacks) {
    const TStampLayout layout = LayOutStampText("Gate \u0e1b\u0e23\u0e30\u0e15\u0e39");
    ASSERT_EQ(layout.Characters.size(), 10u);
    EXPECT_NE(StampFaceFile(layout.Characters[0].Face).find("DejaVuSans"), std::string::npos);
    EXPECT_EQ(layout.Characters[4].Face, layout.Characters[0].Face);  // the blank
    EXPECT_NE(layout.Characters[5].Face, layout.Characters[0].Face);
    EXPECT_EQ(Boxes(layout), "");
}

// A character that no font has is drawn as a box, the rest as usual, and
// the reason names it.
TEST(StampShaping, CharacterWithoutAnyFontIsNamed) {
    const std::string text = "  Gate \xcd\xb8 \xcd\xb8 \xe0\xb8\x9b ";  // U+0378 (unassigned) twice, Thai
    const TStampLayout layout = LayOutStampText(text);
    EXPECT_EQ(layout.Missing, U"\u0378");
    EXPECT_EQ(Boxes(layout).substr(0, 6), "U+0378");
    TFrameBitmap frame = UniformFrame(200, 20, 128, 128, 128);
    const std::string problem = DrawStamp(frame, text, 2, 2);
    EXPECT_NE(problem.find("U+0378"), std::string::npos) << problem;
    EXPECT_NE(problem.find("fonts-noto"), std::string::npos) << problem;
    EXPECT_TRUE(HasStampAt(frame, 2, 2));
    EXPECT_EQ(StampFontProblem(LayOutStampText("  Gate  ")), "");
}

}  // namespace
