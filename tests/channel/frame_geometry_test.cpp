/*
 * Tests the bilinear resize and the zoom crop on 24-bit frames against values worked out in the
 * test itself: 15-bit fixed-point source positions and weights for ImgResize, and the source pixel
 * holding each output pixel's centre for Crop. Frames are filled with values that encode their own
 * coordinates, so an output pixel shows which source pixel it came from. Long, thin frames check
 * that position arithmetic stays right where products pass the range of an int.
 */
#include <gtest/gtest.h>

#include "FrameGeometry.h"
#include "FrameHelpers.h"

#include <algorithm>
#include <string>

namespace {

// A uniform frame has equal neighbours everywhere, so any weights blend to the same colour,
// whether the frame shrinks, grows or changes shape as far as 1000 x 3.
TEST(ImgResize, UniformFrameStaysUniformAtAnySize) {
    const std::pair<int, int> sizes[] = {{352, 288}, {320, 240}, {11, 10}, {1000, 3}};
    for (auto [w, h] : sizes) {
        TFrameBitmap frame = UniformFrame(640, 480, 13, 201, 255);
        ImgResize(frame, w, h);
        ASSERT_EQ(frame.Width(), w);
        ASSERT_EQ(frame.Height(), h);
        EXPECT_EQ(frame, UniformFrame(w, h, 13, 201, 255)) << w << "x" << h;
    }
}

// Frames 9 pixels wide or 9 high, and the empty frame, come back as they were although the target
// size differs.
TEST(ImgResize, SmallFramesAreLeftAlone) {
    for (auto [w, h] : {std::pair{9, 100}, std::pair{100, 9}, std::pair{0, 0}}) {
        TFrameBitmap frame = PatternFrame(w, h);
        const TFrameBitmap before = frame;
        ImgResize(frame, 352, 288);
        EXPECT_EQ(frame, before) << w << "x" << h;
    }
}

TEST(ImgResize, SameSizeIsStillResampled) {
    TFrameBitmap frame(352, 1 + 287, 24);
    for (int y = 0; y < 288; ++y)
        for (int x = 0; x < 352; ++x) SetPixel(frame, x, y, x % 256, 0, 0);
    ImgResize(frame, 352, 288);
    // Column 300 reads from source position 300 * 351 / 352 = 299.15.
    const int xstep = 351 * 32768 / 352;
    const uint32_t sx = 300u * xstep;
    const int fx = sx & 32767;
    const int expected = ((300 - 1) * (32768 - fx) + 300 * fx) >> 15;
    EXPECT_EQ(PixelAt(frame, 300, 5).B, expected % 256);
    EXPECT_NE(PixelAt(frame, 300, 5).B, 300 % 256);
}

TEST(ImgResize, BilinearWeightsOnATwoByTwoGradient) {
    // A 10 x 10 source scaled to 20 x 20: output (1, 1) sits at source
    // (9/20, 9/20) of the way between pixels 0 and 1.
    TFrameBitmap frame = UniformFrame(10, 10, 0, 0, 0);
    SetPixel(frame, 1, 0, 200, 0, 0);
    SetPixel(frame, 0, 1, 0, 200, 0);
    SetPixel(frame, 1, 1, 0, 0, 200);
    ImgResize(frame, 20, 20);
    // step = 294912 / 20 = 14745, so output (1, 1) has f = 14745 in both directions; wTR = 8110,
    // wBR = 6634 and wBL = 8111, and the three coloured corners give B = 49, G = 49 and R = 40.
    const uint32_t step = 9 * 32768 / 20;
    const uint32_t f = step & 32767;
    const uint32_t wTR = (f * (32768 - f)) >> 15;
    const uint32_t wBR = (f * f) >> 15;
    const uint32_t wBL = f - wBR;
    EXPECT_EQ(PixelAt(frame, 1, 1), (TBgr{static_cast<int>((200 * wTR) >> 15),
                                          static_cast<int>((200 * wBL) >> 15),
                                          static_cast<int>((200 * wBR) >> 15)}));
}

TEST(Crop, RectanglesOfBothCaptureSizes) {
    // Each rectangle reads Left, Top, Width, Height; for zoom 9 on 352 x 288 the centre 124 + 105
    // / 2 sits on column 176, the middle of the frame.
    struct Case { int Zoom; TCropRect Big; TCropRect Small; } cases[] = {
        {9, {124, 101, 105, 86}, {113, 85, 95, 71}},
        {10, {118, 97, 117, 95}, {107, 81, 106, 79}},
        {15, {88, 72, 176, 144}, {80, 60, 160, 120}},
        {20, {59, 49, 234, 191}, {54, 41, 213, 159}},
        {29, {6, 5, 340, 278}, {6, 4, 309, 232}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CropRectangle(352, 288, c.Zoom), c.Big) << c.Zoom;
        EXPECT_EQ(CropRectangle(320, 240, c.Zoom), c.Small) << c.Zoom;
    }
}

TEST(Crop, EnlargesOnlyTheCentreRectangle) {
    // Every source pixel carries its own coordinates; the output may only
    // hold pixels from inside the zoom 9 rectangle at (124, 101), 105 x 86.
    TFrameBitmap frame(352, 288, 24);
    for (int y = 0; y < 288; ++y)
        for (int x = 0; x < 352; ++x) SetPixel(frame, x, y, x & 255, x >> 8, y);
    Crop(frame, 9);
    ASSERT_EQ(frame.Width(), 352);
    ASSERT_EQ(frame.Height(), 288);
    int minX = 1000, maxX = -1, minY = 1000, maxY = -1;
    for (int y = 0; y < 288; ++y)
        for (int x = 0; x < 352; ++x) {
            const TBgr p = PixelAt(frame, x, y);
            // Rebuilds the source column from its two bytes.
            const int sx = p.B + (p.G << 8);
            minX = std::min(minX, sx); maxX = std::max(maxX, sx);
            minY = std::min(minY, p.R); maxY = std::max(maxY, p.R);
        }
    // The extremes must be the rectangle's first and last column and row, 124 + 105 - 1 = 228 and
    // 101 + 86 - 1 = 186: every column and row of it appears and nothing from outside.
    EXPECT_EQ(minX, 124);
    EXPECT_EQ(maxX, 124 + 104);
    EXPECT_EQ(minY, 101);
    EXPECT_EQ(maxY, 101 + 85);
}

TEST(Crop, EmptyFrameStaysEmpty) {
    TFrameBitmap frame;
    Crop(frame, 9);
    EXPECT_TRUE(frame.IsEmpty());
}

// Frames long in one direction, where products of positions and lengths pass
// the range of an int: every output pixel must come from the source pixel
// whose area holds its centre, worked out here in 64 bits.
TEST(Crop, LongFramesAtEveryZoomTakeTheRightSourcePixels) {
    struct Case { int Width, Height, Zoom; } cases[] = {{9, 33500, 29}, {33500, 9, 29}, {4, 70000, 9}, {70000, 2, 17}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Width) + "x" + std::to_string(c.Height) + " zoom " + std::to_string(c.Zoom));
        TFrameBitmap frame(c.Width, c.Height, 24);
        // Each pixel holds the larger of its coordinates, in 24 bits.
        for (int y = 0; y < c.Height; ++y)
            for (int x = 0; x < c.Width; ++x) {
                const int v = std::max(x, y);
                // v reaches 69999 in these cases, so it is spread over three bytes.
                SetPixel(frame, x, y, static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16));
            }
        const TCropRect rect = CropRectangle(c.Width, c.Height, c.Zoom);
        ASSERT_GT(rect.Width, 0);
        ASSERT_GT(rect.Height, 0);
        Crop(frame, c.Zoom);
        ASSERT_EQ(frame.Width(), c.Width);
        ASSERT_EQ(frame.Height(), c.Height);
        // Maps output index i to the source pixel holding its centre, (i + 0.5) * length /
        // outputLength doubled to stay in integers; with length 105 and outputLength 352, i = 0
        // gives 0 and i = 351 gives 73815 / 704 = 104, the last column.
        const auto source = [](int64_t length, int64_t i, int64_t outputLength) {
            return (2 * i + 1) * length / (2 * outputLength);
        };
        for (int y = 0; y < c.Height; ++y)
            for (int x = 0; x < c.Width; ++x) {
                // With 70000 rows, (2 * y + 1) times the rectangle's height runs far past an int,
                // so the reference works in int64_t.
                const int64_t sx = rect.Left + source(rect.Width, x, c.Width);
                const int64_t sy = rect.Top + source(rect.Height, y, c.Height);
                const int v = static_cast<int>(std::max(sx, sy));
                const TBgr want{v & 255, (v >> 8) & 255, (v >> 16) & 255};
                ASSERT_EQ(PixelAt(frame, x, y), want) << x << "," << y;
            }
    }
}

TEST(ImgResize, LongFramesResizeWithoutOverflow) {
    // A gradient 150000 pixels wide brought down to 20: column x reads from
    // source position x * step, step = 149999 * 32768 / 20 in 15-bit fixed point.
    TFrameBitmap wide(150000, 10, 24);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 150000; ++x) SetPixel(wide, x, y, static_cast<uint8_t>(x % 251), 0, 0);
    ImgResize(wide, 20, 10);
    // step = 4915167232 / 20 = 245758361, and 19 * step is about 4.67 billion, beyond even 32
    // unsigned bits.
    const uint64_t step = 149999ull * 32768 / 20;
    for (int x = 0; x < 20; ++x) {
        const uint64_t sx = x * step;
        const int left = static_cast<int>(sx >> 15), fx = static_cast<int>(sx & 32767);
        // The gradient repeats every 251 columns, so both neighbours are taken modulo 251 before
        // blending; EXPECT_NEAR allows a difference of one.
        const int expected = ((left % 251) * (32768 - fx) + ((left + 1) % 251) * fx) >> 15;
        EXPECT_NEAR(PixelAt(wide, x, 3).B, expected, 1) << x;
    }
    // A uniform frame 140000 rows high brought to 90000 rows must stay exactly uniform.
    TFrameBitmap tall = UniformFrame(10, 140000, 5, 6, 7);
    ImgResize(tall, 12, 90000);
    EXPECT_EQ(tall, UniformFrame(12, 90000, 5, 6, 7));
}

}  // namespace
