// Palette mapping against a search of the whole palette, colour by colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "Avx2Support.h"
#include "ColourQuantizer.h"
#include "Dither.h"
#include "FrameHelpers.h"
#include "GifWriter.h"
#include "NaturalFrame.h"
#include "Palettes.h"

namespace {
// A palette to map against, with the name that SCOPED_TRACE prints when one of its pixels goes
// wrong.
struct TPaletteCase {
    std::string Name;
    std::vector<TPaletteEntry> Palette;
};

// Builds nine palettes: the fixed tables, two reduced from a 160 x 120 natural frame, 200 random
// entries, a list full of ties and a single entry to which every colour must map as index 0.
std::vector<TPaletteCase> PaletteCases() {
    const TFrameBitmap natural = NaturalFrame(160, 120);
    // Seeded with 7, so the scattered palette is the same on every run.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<TPaletteEntry> scattered;
    for (int i = 0; i < 200; ++i)
        scattered.push_back({static_cast<uint8_t>(byte(random)), static_cast<uint8_t>(byte(random)),
                             static_cast<uint8_t>(byte(random))});
    // Repeated entries and entries at equal distances from many colours: ties.
    std::vector<TPaletteEntry> ties = {{0, 0, 0}, {10, 10, 10}, {0, 0, 0}, {20, 20, 20}, {10, 10, 10},
                                       {0, 20, 0}, {20, 0, 20}, {255, 255, 255}, {128, 128, 128}, {128, 128, 128}};
    return {
        {"web216", NetscapePalette216()},
        {"halftone256", HalftonePalette256()},
        {"standard16", StandardPalette16()},
        {"static20", StaticSystemColours20()},
        {"optimal", GifPalette(natural, TGifReduction::Optimal)},
        {"windowsOptimal", GifPalette(natural, TGifReduction::WindowsOptimal)},
        {"scattered", scattered},
        {"ties", ties},
        {"one", {{37, 200, 90}}},
    };
}

// Every 7th level of each channel (both ends included) and random colours,
// one pixel each.
TFrameBitmap SampleColours() {
    std::vector<TPaletteEntry> colours;
    std::vector<int> levels;
    // Levels 0, 7, ..., 252 (37 values) and then 255, so both ends are present: 38 levels, 38 x 38
    // x 38 = 54872 grid colours.
    for (int v = 0; v < 255; v += 7) levels.push_back(v);
    levels.push_back(255);
    for (int r : levels)
        for (int g : levels)
            for (int b : levels)
                colours.push_back({static_cast<uint8_t>(b), static_cast<uint8_t>(g), static_cast<uint8_t>(r)});
    std::mt19937 random(11);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < 20000; ++i)
        colours.push_back({static_cast<uint8_t>(byte(random)), static_cast<uint8_t>(byte(random)),
                           static_cast<uint8_t>(byte(random))});
    const int width = 256;
    // 54872 + 20000 = 74872 colours over rows of 256 need 293 rows; the last 136 pixels of the
    // final row are never set, but both sides of each check read them alike.
    TFrameBitmap frame(width, static_cast<int>((colours.size() + width - 1) / width), 24);
    for (size_t i = 0; i < colours.size(); ++i)
        SetPixel(frame, static_cast<int>(i % width), static_cast<int>(i / width), colours[i].Blue, colours[i].Green,
                 colours[i].Red);
    return frame;
}

// Keeps a pixel plus its diffused error within 0..255 before the palette search.
int Clamp(int v) { return std::clamp(v, 0, 255); }
}  // namespace

// Both searches: eight entries at a time where the processor can, and the
// plain loop.
class PaletteMapping : public testing::TestWithParam<bool> {
protected:
    // true lets the eight-at-a-time kernels run and false forces the plain loop;
    // Avx2KernelsAllowed() is assigned through, so it is process-wide.
    void SetUp() override { Avx2KernelsAllowed() = GetParam(); }
    // Restores the flag so tests that run later are not left on the plain loop.
    void TearDown() override { Avx2KernelsAllowed() = true; }
};

TEST_P(PaletteMapping, NearestIsTheExactNearestWithTheLowestIndexOnATie) {
    const TFrameBitmap sample = SampleColours();
    for (const TPaletteCase& c : PaletteCases()) {
        SCOPED_TRACE(c.Name);
        const std::vector<uint8_t> indices = MapToPalette(sample, c.Palette, TDitherMode::Nearest);
        // Every mismatch is counted, but only the first five per palette are printed.
        int wrong = 0;
        for (int y = 0; y < sample.Height(); ++y)
            for (int x = 0; x < sample.Width(); ++x) {
                const TPaletteEntry colour = sample.PixelColour(x, y);
                const int expected = NearestPaletteIndex(c.Palette, colour);
                const int got = indices[static_cast<size_t>(y) * sample.Width() + x];
                // The short-circuit means wrong grows only on a mismatch.
                if (got != expected && ++wrong <= 5)
                    ADD_FAILURE() << "colour " << int(colour.Red) << "," << int(colour.Green) << ","
                                  << int(colour.Blue) << " (r,g,b) went to " << got << " instead of " << expected;
            }
        EXPECT_EQ(wrong, 0);
    }
}

// Grey 27 lies 27 from web level 0 and 24 from 51, so 51 must win.
TEST_P(PaletteMapping, GreyTwentySevenGoesToTheNearestWebLevel) {
    const std::vector<uint8_t> index =
        MapToPalette(UniformFrame(1, 1, 27, 27, 27), NetscapePalette216(), TDitherMode::Nearest);
    EXPECT_EQ(NetscapePalette216()[index[0]], (TPaletteEntry{51, 51, 51}));
}

namespace {
// Floyd-Steinberg written out plainly, with a search of the whole palette:
// the diffused mapping must choose the same entry at every pixel.
std::vector<uint8_t> PlainFloydSteinberg(const TFrameBitmap& frame, const std::vector<TPaletteEntry>& palette) {
    const int width = frame.Width(), height = frame.Height();
    // One spare column on each side and a spare row below let the left, right and lower neighbours
    // be written without bounds checks; three ints per pixel hold blue, green and red.
    std::vector<int> error(static_cast<size_t>(width + 2) * (height + 1) * 3, 0);
    // x is shifted by one, so x = -1 lands in the left spare column.
    const auto at = [&](int x, int y) { return &error[(static_cast<size_t>(y) * (width + 2) + x + 1) * 3]; };
    std::vector<uint8_t> expected;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const TPaletteEntry p = frame.PixelColour(x, y);
            const int* e = at(x, y);
            // Errors are kept sixteen times too large; adding 8 and shifting by 4 rounds them,
            // e.g. 24 gives 2.
            const TPaletteEntry v{static_cast<uint8_t>(Clamp(p.Blue + ((e[0] + 8) >> 4))),
                                  static_cast<uint8_t>(Clamp(p.Green + ((e[1] + 8) >> 4))),
                                  static_cast<uint8_t>(Clamp(p.Red + ((e[2] + 8) >> 4)))};
            const int index = NearestPaletteIndex(palette, v);
            expected.push_back(static_cast<uint8_t>(index));
            // The error is taken from the clamped value v, not from the source pixel.
            const int eb = v.Blue - palette[index].Blue, eg = v.Green - palette[index].Green,
                      er = v.Red - palette[index].Red;
            // Weights 7 to the right, 3 below left, 5 below and 1 below right, which sum to the 16
            // removed by the shift above.
            for (auto [dx, dy, w] : {std::tuple{1, 0, 7}, std::tuple{-1, 1, 3}, std::tuple{0, 1, 5},
                                     std::tuple{1, 1, 1}}) {
                int* t = at(x + dx, y + dy);
                t[0] += eb * w, t[1] += eg * w, t[2] += er * w;
            }
        }
    return expected;
}
}  // namespace

TEST_P(PaletteMapping, FloydSteinbergSearchesExactly) {
    const TFrameBitmap frame = NaturalFrame(96, 72);
    for (const TPaletteCase& c : PaletteCases()) {
        SCOPED_TRACE(c.Name);
        // The whole index vectors must match, so a single pixel's different choice fails the
        // palette case.
        EXPECT_EQ(MapToPalette(frame, c.Palette, TDitherMode::FloydSteinberg), PlainFloydSteinberg(frame, c.Palette));
    }
}

// Rows are diffused several at a time: every count of rows left over at the
// bottom, and frames narrower than the rows' stagger.
TEST_P(PaletteMapping, FloydSteinbergSearchesExactlyOnEveryShape) {
    // One palette serves every shape, so only the frame's size changes.
    const std::vector<TPaletteEntry> palette = GifPalette(NaturalFrame(160, 120), TGifReduction::Optimal);
    // Heights 1 to 14 cover each count of rows left over, and widths from 1 up test frames
    // narrower than the stagger.
    for (int width : {1, 2, 3, 4, 7, 13, 31})
        for (int height = 1; height <= 14; ++height) {
            SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
            // The seed width * 100 + height gives each shape its own content.
            const TFrameBitmap frame = NaturalFrame(width, height, static_cast<uint32_t>(width * 100 + height));
            EXPECT_EQ(MapToPalette(frame, palette, TDitherMode::FloydSteinberg), PlainFloydSteinberg(frame, palette));
        }
}

// Each test runs twice, with the parameter true named Wide and false named Plain.
INSTANTIATE_TEST_SUITE_P(Searches, PaletteMapping, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& searched) { return searched.param ? "Wide" : "Plain"; });

// The octree's colour count reads whole words and adds four sums at once
// where the processor can: the palette must not depend on it.
TEST(OctreePalette, TheWideCountAgreesWithThePlainOne) {
    // Sizes from 352 x 288 down to 1 x 7 and 3 x 1 leave the word-wide count with partial words
    // and odd tails.
    for (auto [width, height] : {std::pair{352, 288}, std::pair{1, 7}, std::pair{3, 1}, std::pair{37, 19}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        const TFrameBitmap frame = NaturalFrame(width, height, static_cast<uint32_t>(width + height));
        for (int colours : {256, 236, 16, 1}) {
            // The plain result is taken first; the flag is set back to true before the wide call,
            // and it stays true afterwards.
            Avx2KernelsAllowed() = false;
            const std::vector<TPaletteEntry> plain = OctreePalette(frame, colours);
            Avx2KernelsAllowed() = true;
            EXPECT_EQ(OctreePalette(frame, colours), plain);
        }
    }
}
