/*
 * Tests the per-pixel adjustments on 24-bit frames: grayscale, brightness offset, contrast,
 * per-channel colour shift and sharpening. Most cases fill a uniform frame and read back one
 * pixel, so each check is the formula applied to a single value. Sharpening cases use a 3 x 3
 * frame, where the one inner pixel sees eight equal neighbours.
 */
#include <gtest/gtest.h>

#include "FrameHelpers.h"
#include "PixelAdjust.h"

namespace {

struct TPixelCase {
    const char* Name;
    TBgr In;
    TBgr Out;
};

TEST(Grayscale, AveragesTheThreeChannelsTruncated) {
    // Averages truncate: (31 + 20 + 10) / 3 = 61 / 3 = 20, and (254 + 255 + 255) / 3 = 254, not
    // 255.
    const TPixelCase cases[] = {
        {"mixed", {31, 20, 10}, {20, 20, 20}},
        {"near white", {254, 255, 255}, {254, 254, 254}},
        {"black", {0, 0, 0}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        TFrameBitmap frame = UniformFrame(4, 2, c.In.B, c.In.G, c.In.R);
        ConvertBitmapToGrayscale2(frame);
        EXPECT_EQ(PixelAt(frame, 3, 1), c.Out) << c.Name;
    }
}

TEST(Grayscale, ConvertsOtherDepthsToTwentyFourBits) {
    TFrameBitmap frame(3, 3, 8);
    // The expected 60 is the truncated mean of this palette entry, (30 + 60 + 90) / 3.
    frame.Palette() = {{30, 60, 90}};
    ConvertBitmapToGrayscale2(frame);
    ASSERT_EQ(frame.PixelFormat(), 24);
    EXPECT_EQ(PixelAt(frame, 1, 1), (TBgr{60, 60, 60}));
}

TEST(BrightChange, ClampsAtBothEnds) {
    struct Case { int Offset; int In; int Out; } cases[] = {
        {200, 55, 255}, {200, 54, 254}, {-200, 200, 0}, {-200, 201, 1}, {0, 77, 77}, {10, 250, 255},
    };
    for (const auto& c : cases) {
        TFrameBitmap frame = UniformFrame(5, 5, c.In, c.In, c.In);
        BrightChange(frame, c.Offset, 0);
        EXPECT_EQ(PixelAt(frame, 2, 2), (TBgr{c.Out, c.Out, c.Out})) << c.Offset << " " << c.In;
    }
}

TEST(BrightChange, MeasuresRedOfTheSamplingRowBeforeTheOffset) {
    TFrameBitmap frame = UniformFrame(352, 288, 0, 0, 0);
    for (int x = 0; x < 352; ++x) SetPixel(frame, x, 120, 255, 255, 255);
    // The return value is the sum of red over the sampling row, taken before the offset is
    // applied: 352 white pixels give 352 * 255 = 89760 although the offset darkens them by 200.
    EXPECT_EQ(BrightChange(frame, -200, 120), 89760);
    EXPECT_EQ(89760 / 100, 897);
    // The offset does not change what the next measurement sees of the row itself.
    TFrameBitmap bright = UniformFrame(10, 10, 0, 0, 100);
    // Ten pixels of red 100 sum to 1000 while the frame brightens by 100.
    EXPECT_EQ(BrightChange(bright, 100, 3), 1000);
}

TEST(BrightChange, SamplingRowOutsideTheFrameReadsNothing) {
    // Rows above, below and far outside the frame sum to nothing, as does an empty frame.
    for (int row : {-1, 288, 100000, -100000}) {
        TFrameBitmap frame = UniformFrame(352, 288, 9, 9, 9);
        EXPECT_EQ(BrightChange(frame, 0, row), 0) << row;
    }
    TFrameBitmap empty;
    EXPECT_EQ(BrightChange(empty, 50, 0), 0);
}

TEST(Contrast, MovesValuesTowardsTheMiddle) {
    struct Case { int Amount; int In; int Out; } cases[] = {
        {-100, 255, 205}, {-100, 0, 49}, {-100, 127, 127}, {-100, 128, 128},
        {-25, 255, 243}, {-24, 255, 243}, {-26, 255, 242}, {0, 255, 255}, {0, 3, 3},
    };
    for (const auto& c : cases) {
        TFrameBitmap frame = UniformFrame(3, 3, c.In, c.In, c.In);
        Contrast(frame, c.Amount);
        EXPECT_EQ(PixelAt(frame, 1, 1).R, c.Out) << c.Amount << " " << c.In;
    }
}

TEST(Contrast, MatchesTheSignedFormulaForEveryValueAndAmount) {
    TFrameBitmap frame(256, 1, 24);
    for (int amount = -100; amount <= 0; ++amount) {
        for (int v = 0; v < 256; ++v) SetPixel(frame, v, 0, v, v, v);
        Contrast(frame, amount);
        for (int v = 0; v < 256; ++v) {
            // Division truncates towards zero, so a negative amount moves each value by the whole
            // part of its share.
            const int d = ((v > 127 ? v - 127 : 127 - v) * amount) / 255;
            const int expected = v > 127 ? v + d : v - d;
            ASSERT_EQ(PixelAt(frame, v, 0).G, expected) << amount << " " << v;
        }
    }
}

TEST(ColourChange, ClampsEachChannelOnItsOwn) {
    TFrameBitmap frame = UniformFrame(2, 2, 30, 40, 200);
    // The three offsets apply to red, green and blue in that order while TBgr reads blue, green,
    // red: red 200 + 100 stops at 255 and blue 30 - 100 stops at 0.
    ColourChange(frame, 100, 0, -100);
    EXPECT_EQ(PixelAt(frame, 1, 1), (TBgr{0, 40, 255}));
    // Starting from {0, 40, 255}: red 255 - 5 = 250, green 40 + 7 = 47, blue 0 + 3 = 3.
    ColourChange(frame, -5, 7, 3);
    EXPECT_EQ(PixelAt(frame, 0, 0), (TBgr{3, 47, 250}));
}

TEST(Sharpen, AmountOneAndFlatAreasStayUnchanged) {
    const TFrameBitmap pattern = PatternFrame(40, 30);
    TFrameBitmap frame = pattern;
    // Amount 1 leaves any frame unchanged, and on a flat frame each neighbour equals the centre,
    // so no amount changes anything.
    Sharpen(frame, 1.0f);
    EXPECT_EQ(frame, pattern);
    for (int amount : {2, 6, 15}) {
        TFrameBitmap flat = UniformFrame(8, 8, 17, 128, 250);
        Sharpen(flat, static_cast<float>(amount));
        EXPECT_EQ(flat, UniformFrame(8, 8, 17, 128, 250)) << amount;
    }
}

TEST(Sharpen, FixedPointWeights) {
    // On a 3 x 3 frame only the centre has all eight neighbours, and they are equal, so only its
    // value moves; the + 32767 rounds the 16-bit fixed-point product to nearest.
    struct Case { float Amount; int Centre; int Neighbour; int Out; } cases[] = {
        {6, 100, 50, 255},   // 600 - 300, clamped
        {6, 50, 100, 0},     // 300 - 450, clamped
        {4, 100, 90, 124},   // 400 - ((460 * 39322 + 32767) >> 16) = 400 - 276
        {2, 100, 90, 108},   // 200 - ((460 * 13107 + 32767) >> 16) = 200 - 92
    };
    for (const auto& c : cases) {
        TFrameBitmap frame = UniformFrame(3, 3, c.Neighbour, c.Neighbour, c.Neighbour);
        SetPixel(frame, 1, 1, c.Centre, c.Centre, c.Centre);
        Sharpen(frame, c.Amount);
        EXPECT_EQ(PixelAt(frame, 1, 1).B, c.Out) << c.Amount;
    }
}

TEST(Sharpen, BorderStaysAndSmallFramesPassThrough) {
    const TFrameBitmap pattern = PatternFrame(20, 12);
    TFrameBitmap frame = pattern;
    // The first and last row and column are copied as they were; only inner pixels change.
    Sharpen(frame, 9.0f);
    for (int x = 0; x < 20; ++x) {
        EXPECT_EQ(PixelAt(frame, x, 0), PixelAt(pattern, x, 0));
        EXPECT_EQ(PixelAt(frame, x, 11), PixelAt(pattern, x, 11));
    }
    for (int y = 0; y < 12; ++y) {
        EXPECT_EQ(PixelAt(frame, 0, y), PixelAt(pattern, 0, y));
        EXPECT_EQ(PixelAt(frame, 19, y), PixelAt(pattern, 19, y));
    }
    EXPECT_NE(frame, pattern);
    // Frames of 2 columns, 2 rows or none have no inner pixel, so they pass through.
    for (auto [w, h] : {std::pair{2, 10}, std::pair{10, 2}, std::pair{0, 0}}) {
        TFrameBitmap small = PatternFrame(w, h);
        const TFrameBitmap before = small;
        Sharpen(small, 6.0f);
        EXPECT_EQ(small, before) << w << "x" << h;
    }
}

}  // namespace
