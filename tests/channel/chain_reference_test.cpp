// The chain's operations run on wide vector kernels for most of a frame and on
// plain loops for the rest. These tests hold every operation to a plain,
// pixel-by-pixel rendering of its definition on many frame sizes and random
// contents, so that a fault in either path, or where they meet, shows. Each
// case runs twice: with the AVX2 kernels (where the processor has them) and
// with the plain loops alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "Avx2Support.h"
#include "FrameGeometry.h"
#include "FrameHelpers.h"
#include "PixelAdjust.h"

namespace {

// Saturates to the byte range, so the references mimic the saturating arithmetic of the operations
// under test.
int Clamp(int v) {
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// The mean of the three bytes, truncated: for example 10, 20, 31 gives 61 / 3 = 20.
void ReferenceGrey(TFrameBitmap& f) {
    for (int y = 0; y < f.Height(); ++y)
        for (int x = 0; x < f.Width(); ++x) {
            uint8_t* p = f.Row(y) + x * 3;
            const uint8_t g = static_cast<uint8_t>((p[0] + p[1] + p[2]) / 3);
            p[0] = p[1] = p[2] = g;
        }
}

// Offsets are chosen by byte position modulo 3, so the order is blue, green, red. The colour test
// below therefore passes its values as (blue, green, red).
void ReferenceAdd(TFrameBitmap& f, int b, int g, int r) {
    const int offset[3] = {b, g, r};
    for (int y = 0; y < f.Height(); ++y)
        for (int x = 0; x < f.Width() * 3; ++x)
            f.Row(y)[x] = static_cast<uint8_t>(Clamp(f.Row(y)[x] + offset[x % 3]));
}

// Shifts each byte by its distance from 127 scaled by amount/255, with integer division truncating
// toward zero. The tested amounts are -100..0, which pull values toward 127. For example v = 227
// and amount = -100 gives d = -10000/255 = -39, so the result is 188. A byte of 127 or less is
// moved by -d instead.
void ReferenceContrast(TFrameBitmap& f, int amount) {
    for (int y = 0; y < f.Height(); ++y)
        for (int x = 0; x < f.Width() * 3; ++x) {
            const int v = f.Row(y)[x];
            const int d = (std::abs(127 - v) * amount) / 255;
            f.Row(y)[x] = static_cast<uint8_t>(v > 127 ? v + d : v - d);
        }
}

void ReferenceSharpen(TFrameBitmap& f, float n) {
    if (f.Width() < 3 || f.Height() < 3 || n < 1.0f) return;
    const float fraction = (n - 1.0f) / 5.0f;
    const int k = static_cast<int>(std::lround(fraction * 65536.0f));
    const int c = static_cast<int>(std::lround(n * 65536.0f));
    // A copy, so every neighbour is read from the unsharpened frame rather than from pixels
    // already written in this pass.
    const TFrameBitmap in = f;
    for (int y = 1; y < f.Height() - 1; ++y)
        for (int x = 1; x < f.Width() - 1; ++x)
            for (int ch = 0; ch < 3; ++ch) {
                auto at = [&](int dx, int dy) { return in.Row(y + dy)[(x + dx) * 3 + ch]; };
                const int centre = at(0, 0);
                const int sum = centre + at(-1, 0) + at(1, 0) + at(0, -1) + at(0, 1);
                f.Row(y)[x * 3 + ch] = static_cast<uint8_t>(
                    Clamp(((centre * c + 32767) >> 16) - ((sum * k + 32767) >> 16)));
            }
}

// Bilinear sampling in 15-bit fixed point. The step is (source size - 1) * 32768 / target size, so
// the last sample stays short of the final column and row, and j + 1 and i + 1 stay inside the
// frame. For example, 10 wide to 5 gives xstep 58982, and x = 4 lands at column 7 with fx 6552.
// Frames under 10 pixels on either side are left untouched.
void ReferenceResize(TFrameBitmap& f, int w, int h) {
    if (f.Width() < 10 || f.Height() < 10) return;
    const TFrameBitmap src = f;
    f.SetSize(w, h, 24);
    const uint32_t xstep = (src.Width() - 1) * 32768u / w;
    const uint32_t ystep = (src.Height() - 1) * 32768u / h;
    for (int y = 0; y < h; ++y) {
        const uint32_t sy = y * ystep, i = sy >> 15, fy = sy & 32767;
        for (int x = 0; x < w; ++x) {
            const uint32_t sx = x * xstep, j = sx >> 15, fx = sx & 32767;
            // The top pair shares 32768 - fy and the bottom pair shares fy, each split by fx. The
            // four weights therefore sum to exactly 32768, and a flat area keeps its value after
            // the truncating shift by 15.
            const uint32_t wTR = (fx * (32768 - fy)) >> 15, wTL = (32768 - fy) - wTR;
            const uint32_t wBR = (fx * fy) >> 15, wBL = fy - wBR;
            for (int ch = 0; ch < 3; ++ch) {
                auto p = [&](uint32_t r, uint32_t c) { return uint32_t{src.Row(r)[c * 3 + ch]}; };
                f.Row(y)[x * 3 + ch] =
                    static_cast<uint8_t>((p(i, j) * wTL + p(i, j + 1) * wTR + p(i + 1, j) * wBL +
                                          p(i + 1, j + 1) * wBR) >>
                                         15);
            }
        }
    }
}

// The crop enlarges with the source pixel whose area holds each output pixel's centre.
void ReferenceCrop(TFrameBitmap& f, int zoom) {
    // An empty rectangle from CropRectangle leaves the frame as it is.
    const TCropRect r = CropRectangle(f.Width(), f.Height(), zoom);
    if (r.Width <= 0 || r.Height <= 0) return;
    const TFrameBitmap src = f;
    for (int y = 0; y < f.Height(); ++y)
        for (int x = 0; x < f.Width(); ++x) {
            // Maps each output pixel's centre into the rectangle. For example, with an output
            // width of 352 and a rectangle width of 176, x = 0 and x = 1 both take column 0 and x
            // = 2 takes column 1.
            const int sx = r.Left + (2 * x + 1) * r.Width / (2 * f.Width());
            const int sy = r.Top + (2 * y + 1) * r.Height / (2 * f.Height());
            std::memcpy(f.Row(y) + x * 3, src.Row(sy) + sx * 3, 3);
        }
}

// Random noise, or a smooth picture with a little noise, so that both
// saturated and middle values occur in every channel.
TFrameBitmap RandomFrame(std::mt19937& random, int w, int h) {
    TFrameBitmap f(w, h, 24);
    // Each frame is either a smooth ramp or uniform noise, chosen at random.
    const bool smooth = random() % 2;
    std::uniform_int_distribution<int> byte(0, 255), noise(-8, 8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 3; ++x)
            f.Row(y)[x] = static_cast<uint8_t>(
                smooth ? Clamp((x * 255) / (w * 3) + (y * 97) % 256 - 60 + noise(random))
                       : byte(random));
    return f;
}

// Where two frames first differ, for a readable failure.
std::string FirstDifference(const TFrameBitmap& a, const TFrameBitmap& b) {
    // A size mismatch is reported before any pixel. Otherwise the first differing byte is given as
    // pixel coordinates and channel index.
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return "size " + std::to_string(a.Width()) + "x" + std::to_string(a.Height()) + " vs " +
               std::to_string(b.Width()) + "x" + std::to_string(b.Height());
    for (int y = 0; y < a.Height(); ++y)
        for (int i = 0; i < a.Width() * 3; ++i)
            if (a.Row(y)[i] != b.Row(y)[i])
                return "pixel (" + std::to_string(i / 3) + ", " + std::to_string(y) + ") channel " +
                       std::to_string(i % 3) + ": " + std::to_string(a.Row(y)[i]) + " vs " +
                       std::to_string(b.Row(y)[i]);
    return "no difference";
}

struct TSize {
    int W, H;
};

// Allows or forbids the AVX2 kernels for its lifetime.
class TKernelChoice {
  public:
    // Saves the current setting and restores it in the destructor, so it is put back even when an
    // ASSERT returns early from the test. Copying is deleted so the restore happens exactly once.
    explicit TKernelChoice(bool wide) : Saved_(Avx2KernelsAllowed()) {
        Avx2KernelsAllowed() = wide;
    }
    ~TKernelChoice() { Avx2KernelsAllowed() = Saved_; }
    TKernelChoice(const TKernelChoice&) = delete;
    TKernelChoice& operator=(const TKernelChoice&) = delete;

  private:
    bool Saved_;
};

const char* KernelName(bool wide) {
    return wide ? "wide kernels" : "plain loops";
}

// Sizes around the register widths and block lengths, and the capture sizes.
const TSize kSizes[] = {{1, 1},   {3, 3},    {5, 7},    {10, 10},   {11, 13},
                        {16, 3},  {31, 4},   {33, 5},   {64, 9},    {97, 6},
                        {100, 3}, {123, 17}, {353, 11}, {320, 240}, {352, 288}};

// Both lambdas must draw their parameters from the generator in the same order. They get two
// generators with one seed, so each draws identical values.
template <typename Optimised, typename Reference>
void ExpectSameOnRandomFrames(const char* name, Optimised optimised, Reference reference) {
    for (bool wide : {true, false}) {
        const TKernelChoice choice(wide);
        // Reseeded for each kernel choice, so the wide kernels and the plain loops see the same
        // frames and parameters.
        std::mt19937 random(20260314);
        for (const TSize size : kSizes)
            for (int round = 0; round < 2; ++round) {
                TFrameBitmap expected = RandomFrame(random, size.W, size.H);
                TFrameBitmap actual = expected;
                const unsigned seed = static_cast<unsigned>(random());
                std::mt19937 parameters(seed), sameParameters(seed);
                optimised(actual, parameters);
                reference(expected, sameParameters);
                // ASSERT ends this call at the first mismatch, and the message names the
                // operation, the path and the size.
                ASSERT_TRUE(actual == expected)
                    << name << ", " << KernelName(wide) << ", " << size.W << "x" << size.H
                    << " round " << round << ": " << FirstDifference(actual, expected);
            }
    }
}

// Both bounds are included.
int Pick(std::mt19937& random, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
}

TEST(ChainMatchesReference, PointOperations) {
    ExpectSameOnRandomFrames(
        "grey", [](TFrameBitmap& f, std::mt19937&) { ConvertBitmapToGrayscale2(f); },
        [](TFrameBitmap& f, std::mt19937&) { ReferenceGrey(f); });
    ExpectSameOnRandomFrames(
        "brightness",
        [](TFrameBitmap& f, std::mt19937& r) { BrightChange(f, Pick(r, -200, 200), 0); },
        [](TFrameBitmap& f, std::mt19937& r) {
            const int a = Pick(r, -200, 200);
            ReferenceAdd(f, a, a, a);
        });
    ExpectSameOnRandomFrames(
        "contrast", [](TFrameBitmap& f, std::mt19937& r) { Contrast(f, Pick(r, -100, 0)); },
        [](TFrameBitmap& f, std::mt19937& r) { ReferenceContrast(f, Pick(r, -100, 0)); });
    ExpectSameOnRandomFrames(
        "colour",
        [](TFrameBitmap& f, std::mt19937& r) {
            // Drawn as red, green, blue in both lambdas so the values match. The reference then
            // takes them in byte order.
            const int red = Pick(r, -100, 100), green = Pick(r, -100, 100),
                      blue = Pick(r, -100, 100);
            ColourChange(f, red, green, blue);
        },
        [](TFrameBitmap& f, std::mt19937& r) {
            const int red = Pick(r, -100, 100), green = Pick(r, -100, 100),
                      blue = Pick(r, -100, 100);
            ReferenceAdd(f, blue, green, red);
        });
}

TEST(ChainMatchesReference, SharpenWholeAndFractionalAmounts) {
    // 1 and 4 need no high neighbour weight, 9 does; 2 has an odd neighbour
    // weight and 3.3 a fraction in the centre weight, which take the general way.
    for (float amount : {1.0f, 4.0f, 9.0f, 2.0f, 3.3f}) {
        ExpectSameOnRandomFrames(
            "sharpen", [amount](TFrameBitmap& f, std::mt19937&) { Sharpen(f, amount); },
            [amount](TFrameBitmap& f, std::mt19937&) { ReferenceSharpen(f, amount); });
    }
}

TEST(ChainMatchesReference, ResizeToManySizes) {
    // Called once in each lambda on generators with the same seed, so both sides resize to the
    // same random width and height.
    auto size = [](std::mt19937& r) { return std::pair{Pick(r, 1, 400), Pick(r, 1, 300)}; };
    ExpectSameOnRandomFrames(
        "resize",
        [&](TFrameBitmap& f, std::mt19937& r) {
            const auto [w, h] = size(r);
            ImgResize(f, w, h);
        },
        [&](TFrameBitmap& f, std::mt19937& r) {
            const auto [w, h] = size(r);
            ReferenceResize(f, w, h);
        });
    // Fixed targets from a 640x480 frame: an equal size, two reductions, and 1000x3, which widens
    // while it shortens.
    for (bool wide : {true, false}) {
        const TKernelChoice choice(wide);
        for (const TSize target :
             {TSize{352, 288}, TSize{320, 240}, TSize{640, 480}, TSize{1000, 3}}) {
            std::mt19937 random(7);
            TFrameBitmap expected = RandomFrame(random, 640, 480);
            TFrameBitmap actual = expected;
            ImgResize(actual, target.W, target.H);
            ReferenceResize(expected, target.W, target.H);
            EXPECT_TRUE(actual == expected)
                << KernelName(wide) << ", 640x480 to " << target.W << "x" << target.H << ": "
                << FirstDifference(actual, expected);
        }
    }
}

// Camera frames brought to the capture sizes and to sizes that end a row
// off the register width: large reductions gather each output pixel's source
// pairs first, which must change nothing. The source is read where it lies,
// rows padded as a grabber's are, and gives what ImgResize gives.
TEST(ChainMatchesReference, ReduceLargeFramesWhereTheyLie) {
    const TSize sources[] = {{1920, 1080}, {1280, 720}, {1024, 768},
                             {640, 480},   {4000, 30},  {97, 2000}};
    const TSize targets[] = {{352, 288}, {320, 240}, {11, 11}, {33, 17}, {101, 77}};
    std::mt19937 random(34);
    for (const TSize source : sources) {
        const TFrameBitmap picture = RandomFrame(random, source.W, source.H);
        // The same rows 5 bytes apart from each other, as a grabber may hold them.
        const size_t stride = static_cast<size_t>(source.W) * 3 + 5;
        // Padding is filled with 0xEE, so a read past a row's width takes a distinct value rather
        // than the next row's pixels.
        std::vector<uint8_t> padded(stride * source.H, 0xEE);
        for (int y = 0; y < source.H; ++y)
            std::memcpy(padded.data() + y * stride, picture.Row(y),
                        static_cast<size_t>(source.W) * 3);
        for (const TSize target : targets) {
            TFrameBitmap expected = picture;
            ReferenceResize(expected, target.W, target.H);
            for (bool wide : {true, false}) {
                const TKernelChoice choice(wide);
                TFrameBitmap resized = picture;
                ImgResize(resized, target.W, target.H);
                // Starts at a different size and bit depth, so the equality check shows that
                // ResizeInto gives the frame the target size and format.
                TFrameBitmap reduced(3, 3, 8);
                // The source is described by its data, its row stride in bytes, its width and its
                // height.
                ResizeInto({padded.data(), stride, source.W, source.H}, reduced, target.W,
                           target.H);
                EXPECT_TRUE(resized == expected)
                    << KernelName(wide) << ", " << source.W << "x" << source.H << " to " << target.W
                    << "x" << target.H << ": " << FirstDifference(resized, expected);
                EXPECT_TRUE(reduced == expected)
                    << KernelName(wide) << ", read in place, " << source.W << "x" << source.H
                    << " to " << target.W << "x" << target.H << ": "
                    << FirstDifference(reduced, expected);
            }
        }
    }
}

TEST(ChainMatchesReference, CropAtTellingZooms) {
    for (int zoom : {9, 10, 15, 20, 29}) {
        ExpectSameOnRandomFrames(
            "crop", [zoom](TFrameBitmap& f, std::mt19937&) { Crop(f, zoom); },
            [zoom](TFrameBitmap& f, std::mt19937&) { ReferenceCrop(f, zoom); });
    }
}

}  // namespace
