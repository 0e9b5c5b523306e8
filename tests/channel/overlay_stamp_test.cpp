/*
 * Tests how a channel's stamp settings and a local time become text, and how DrawStamp paints that
 * text as a white box with dark letters into a frame. ComposeStamp gives the text that is drawn
 * and PreviewLabelText the label, both from the same channel, time and locale. Drawing checks fill
 * the frame with mid-grey and find what changed through ChangedArea, including where the box is
 * cut at the frame's edges.
 */
#include <gtest/gtest.h>

#include "FrameHelpers.h"
#include "OverlayStamp.h"
#include "StampFont.h"

namespace {

const TLocalTime kNineOhFive{2026, 1, 5, 9, 5, 3, 0, 1};

TEST(ComposeStamp, DateTimeTextAndMargins) {
    struct Case {
        bool Date; const char* Format; bool Text; const char* Overlay;
        const char* Stamp; const char* Label;
    } cases[] = {
        {true, "hh:mm", true, "Gate", "  09:05  Gate ", "09:05 Gate"},
        {true, "", false, "", "  05/01/2026 09:05:03 ", "05/01/2026 09:05:03 "},
        {false, "hh:mm", true, "Gate", "Gate ", "09:05 Gate"},
        {false, "hh:mm", true, "", "", "09:05 "},
        {true, "hh:mm", false, "Gate", "  09:05  ", "09:05 Gate"},
    };
    // Taken together the cases show the stamp starting with two blanks before the date and after
    // it, an empty format falling back to full date and time, text alone ending in one blank, and
    // nothing at all when both flags are off, while the label always shows the time and the
    // overlay text.
    for (const auto& c : cases) {
        TCameraChannel channel;
        channel.StampDateTime = c.Date;
        channel.DateTimeFormat = c.Format;
        channel.StampText = c.Text;
        channel.OverlayText = c.Overlay;
        EXPECT_EQ(ComposeStamp(channel, kNineOhFive, EnglishDateTimeLocale()), c.Stamp);
        EXPECT_EQ(PreviewLabelText(channel, kNineOhFive, EnglishDateTimeLocale()), c.Label);
    }
}

// Bounding box of pixels that differ from the mid-grey background.
struct TBox { int Left = 1 << 20, Top = 1 << 20, Right = -1, Bottom = -1; };
// Scans every pixel; the box starts with Left above Right, so a frame with no change returns Right
// = -1 and Bottom = -1.
TBox ChangedArea(const TFrameBitmap& frame) {
    TBox box;
    for (int y = 0; y < frame.Height(); ++y)
        for (int x = 0; x < frame.Width(); ++x)
            if (PixelAt(frame, x, y) != TBgr{128, 128, 128}) {
                box.Left = std::min(box.Left, x); box.Right = std::max(box.Right, x);
                box.Top = std::min(box.Top, y); box.Bottom = std::max(box.Bottom, y);
            }
    return box;
}

TEST(DrawStamp, WhiteBoxWithBlackTextFitsInSixteenRows) {
    ASSERT_LE(StampLineHeight(), 16);
    TFrameBitmap frame = UniformFrame(352, 288, 128, 128, 128);
    // Row 272 of a 288-row frame leaves exactly 16 rows, so a line no taller than 16 ends on row
    // 287 at the latest.
    DrawStamp(frame, "  12:34:56   05 Jan 2026  ", 3, 272);
    const TBox box = ChangedArea(frame);
    EXPECT_EQ(box.Left, 3);
    EXPECT_EQ(box.Top, 272);
    EXPECT_LE(box.Bottom, 287);
    EXPECT_GT(box.Right, 60);
    EXPECT_EQ(PixelAt(frame, 4, 273), (TBgr{255, 255, 255}));  // leading blank: white margin
    // Counts pixels with green under 64 inside the box as ink; more than 20 means letters were
    // drawn, not just the white box.
    int dark = 0;
    for (int y = 272; y < 288; ++y)
        for (int x = 3; x <= box.Right; ++x) dark += PixelAt(frame, x, y).G < 64;
    EXPECT_GT(dark, 20);
}

TEST(DrawStamp, CutOffAtTheFrameEdges) {
    TFrameBitmap frame = UniformFrame(100, 50, 128, 128, 128);
    // The box starts 30 pixels left of the frame, runs past its right edge, and from row 40 a line
    // reaches below row 49, so all three edges cut it.
    DrawStamp(frame, "  a long stamp that runs past the right edge  ", -30, 40);
    const TBox box = ChangedArea(frame);
    EXPECT_EQ(box.Left, 0);
    EXPECT_EQ(box.Right, 99);
    EXPECT_EQ(box.Bottom, 49);
    TFrameBitmap empty;
    // Drawing into an empty frame leaves it empty and does not throw.
    DrawStamp(empty, "x", 0, 0);
    EXPECT_TRUE(empty.IsEmpty());
}

// Month and day names of other languages come as UTF-8; a broken byte is
// drawn as the replacement character, never read past.
TEST(DrawStamp, TextIsUtf8) {
    EXPECT_EQ(StampFontTextWidth(""), 0);
    // The two bytes of ä count as one letter, so the width grows by one glyph.
    EXPECT_GT(StampFontTextWidth("M\xc3\xa4rz"), StampFontTextWidth("Mrz"));
    // A byte that cannot start a UTF-8 sequence takes the width of U+FFFD, which the other side
    // spells out in UTF-8.
    EXPECT_EQ(StampFontTextWidth("a\xff"), StampFontTextWidth("a\xef\xbf\xbd"));
    // A three-byte sequence cut after two bytes counts as two replacement characters, one for each
    // byte.
    EXPECT_EQ(StampFontTextWidth("\xe2\x82"), StampFontTextWidth("\xef\xbf\xbd\xef\xbf\xbd"));
    TFrameBitmap frame = UniformFrame(80, 20, 128, 128, 128);
    DrawStamp(frame, "  M\xc3\xa4rz \xe2\x82", 2, 2);
    EXPECT_TRUE(HasStampAt(frame, 2, 2));
}

// A settings file written by Windows tools holds Windows-1252: the stamp
// draws its letters: the same text, so the same pixels, as the UTF-8 spelling.
TEST(ComposeStamp, TextThatIsNotUtf8IsWindows1252) {
    // Both channels hold the same letters, one as single Windows-1252 bytes and one in UTF-8; the
    // composed stamp must carry the UTF-8 spelling.
    TCameraChannel windows;
    windows.StampDateTime = true;
    windows.StampText = true;
    windows.DateTimeFormat = "dd mmm \xE0 hh:mm";
    windows.OverlayText = "Tor \xC4\xD6\xDC caf\xE9";
    TCameraChannel utf8 = windows;
    utf8.DateTimeFormat = "dd mmm \xC3\xA0 hh:mm";
    utf8.OverlayText = "Tor \xC3\x84\xC3\x96\xC3\x9C caf\xC3\xA9";
    const std::string stamp = ComposeStamp(windows, kNineOhFive, EnglishDateTimeLocale());
    EXPECT_EQ(stamp, ComposeStamp(utf8, kNineOhFive, EnglishDateTimeLocale()));
    EXPECT_NE(stamp.find("Tor \xC3\x84\xC3\x96\xC3\x9C caf\xC3\xA9"), std::string::npos) << stamp;
    EXPECT_EQ(PreviewLabelText(windows, kNineOhFive, EnglishDateTimeLocale()),
              PreviewLabelText(utf8, kNineOhFive, EnglishDateTimeLocale()));
}

TEST(DrawStamp, CutOffAboveAndRightOfTheFrame) {
    TFrameBitmap frame = UniformFrame(40, 10, 128, 128, 128);
    // y = -6 puts the top of the box above the frame; column 21 lies inside the box, column 19
    // left of it and row 9 below it.
    DrawStamp(frame, "  gjpqy WM  ", 20, -6);  // descenders reach into the frame
    EXPECT_EQ(PixelAt(frame, 21, 0), (TBgr{255, 255, 255}));
    EXPECT_EQ(PixelAt(frame, 19, 0), (TBgr{128, 128, 128}));
    EXPECT_EQ(PixelAt(frame, 21, 9), (TBgr{128, 128, 128}));
}

}  // namespace
