/*
 * Checks that a 24-bit frame converted to each lower depth and back comes out unchanged when its
 * colours fit that depth, and that a 16-bit frame packs its rows with no padding between them.
 */
#include <gtest/gtest.h>

#include "FrameHelpers.h"

namespace {

TEST(FrameBitmap, RoundTripThroughEveryDepth) {
    // Colours that every depth holds exactly (5-bit and 6-bit steps, palette entries).
    const std::vector<TPaletteEntry> palette = {{0, 0, 0}, {255, 255, 255}, {0, 0, 255}, {255, 0, 0}};
    TFrameBitmap frame(7, 3, 24);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x) {
            const TPaletteEntry c = palette[(x + y) % 4];
            SetPixel(frame, x, y, c.Blue, c.Green, c.Red);
        }
    // Black, white, blue and red keep 0 and 255 in every channel, which survive the 5-bit and
    // 6-bit steps exactly, and are given as the palette for the 4-bit and 8-bit conversions.
    for (int bits : {4, 8, 15, 16, 32}) {
        const TFrameBitmap converted = ConvertFrom24Bit(frame, bits, palette);
        EXPECT_EQ(converted.PixelFormat(), bits);
        EXPECT_EQ(ConvertTo24Bit(converted), frame) << bits;
    }
    // Nine 1-bit pixels take two bytes a row, and a near-white grey of 250 reads back as pure
    // white.
    const TFrameBitmap mono = ConvertFrom24Bit(UniformFrame(9, 2, 250, 250, 250), 1);
    EXPECT_EQ(mono.Stride(), 2);
    EXPECT_EQ(ConvertTo24Bit(mono), UniformFrame(9, 2, 255, 255, 255));
}

TEST(FrameBitmap, RowsArePackedTopFirst) {
    TFrameBitmap frame(5, 2, 16);
    EXPECT_EQ(frame.Stride(), 10);
    EXPECT_EQ(frame.Row(1) - frame.Row(0), 10);
    EXPECT_THROW(frame.SetSize(1, 1, 12), std::invalid_argument);
}

}  // namespace
