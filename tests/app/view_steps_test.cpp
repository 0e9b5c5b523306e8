#include <gtest/gtest.h>

#include "ViewSteps.h"

namespace {

TEST(ViewSteps, WidthsEndAtTheTargetsOfBothFontSizes) {
    struct Case { int Width, Dpi; int First, Last; size_t Steps; } one[] = {
        {930, 92, 930, 380, 56}, {765, 92, 760, 380, 39}, {930, 120, 930, 460, 48},
        {385, 92, 380, 380, 1},
    };
    for (const auto& c : one) {
        const std::vector<int> widths = OneCameraWidths(c.Width, c.Dpi);
        ASSERT_EQ(widths.size(), c.Steps) << c.Width;
        EXPECT_EQ(widths.front(), c.First);
        EXPECT_EQ(widths.back(), c.Last);
    }
    EXPECT_TRUE(OneCameraWidths(379, 92).empty());  // already narrower: left alone
    EXPECT_TRUE(OneCameraWidths(455, 120).empty());
    EXPECT_EQ(TwoCameraWidths(92).front(), 380);
    EXPECT_EQ(TwoCameraWidths(92).back(), 760);
    EXPECT_EQ(TwoCameraWidths(120).back(), 930);
}

TEST(ViewSteps, HeightsAndWindowMoves) {
    EXPECT_EQ(HideTabsHeights().front(), 600);
    EXPECT_EQ(HideTabsHeights().back(), 420);
    EXPECT_EQ(ShowTabsHeights().size(), 19u);
    EXPECT_EQ(TwoCameraLeft(500, 1280), 450);  // 500 + 820 passes 1280
    EXPECT_EQ(TwoCameraLeft(400, 1280), 400);
    EXPECT_EQ(ShowTabsTop(300, 768), 148);     // 768 - 600 < 300
    EXPECT_EQ(ShowTabsTop(100, 768), 100);
}

TEST(ViewSteps, ViewMenuEnables) {
    struct Case { bool Cam2, Cam1Busy, Cam2Configure; int Width, Height; bool One, Hide; } cases[] = {
        {false, false, false, 760, 600, true, true},
        {true, false, false, 760, 600, false, true},
        {false, false, false, 350, 600, false, true},
        {false, true, false, 760, 600, true, false},
        {false, false, true, 760, 600, true, false},
        {false, false, false, 760, 420, true, false},
    };
    for (const auto& c : cases) {
        const TViewMenuState s = ViewMenuOpening(true, c.Cam2, c.Width, c.Height, c.Cam1Busy, c.Cam2Configure);
        EXPECT_EQ(s.OneCameraEnabled, c.One);
        EXPECT_EQ(s.HideTabsEnabled, c.Hide);
    }
    EXPECT_FALSE(ViewMenuOpening(false, false, 760, 600, false, false).OneCameraEnabled);
}

}  // namespace
