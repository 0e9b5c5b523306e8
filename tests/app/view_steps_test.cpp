/*
 * Checks two helpers of ViewSteps: StepsTo, which lists intermediate sizes on the way to a target,
 * and ViewMenuOpening, which decides which View items are enabled.
 */
#include <gtest/gtest.h>

#include "ViewSteps.h"

namespace {

TEST(ViewSteps, StepsOfTenEndExactlyAtTheTarget) {
    struct Case { int From, To; std::vector<int> Steps; } cases[] = {
        {400, 437, {410, 420, 430, 437}},
        {437, 400, {427, 417, 407, 400}},
        {400, 410, {410}},
        {400, 405, {405}},
        {400, 400, {}},
    };
    // Steps go ten at a time and the last one is shorter: 400 to 437 gives 410, 420, 430, 437.
    // From 380 to 905 is 525, so 52 steps of ten and a final 5 make 53.
    for (const auto& c : cases) EXPECT_EQ(StepsTo(c.From, c.To), c.Steps) << c.From << " " << c.To;
    EXPECT_EQ(StepsTo(380, 905).size(), 53u);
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
        // The call takes width and height before the busy flags, unlike the order of the table's
        // columns.
        const TViewMenuState s = ViewMenuOpening(true, c.Cam2, c.Width, c.Height, c.Cam1Busy, c.Cam2Configure);
        EXPECT_EQ(s.OneCameraEnabled, c.One);
        EXPECT_EQ(s.HideTabsEnabled, c.Hide);
    }
    EXPECT_FALSE(ViewMenuOpening(false, false, 760, 600, false, false).OneCameraEnabled);
}

}  // namespace
