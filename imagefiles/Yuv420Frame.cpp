/*
 * Converts a 24-bit BGR picture into an I420 frame and can remap that frame's planes to limited
 * range. Fixed-point JFIF coefficients turn each pixel into luma, and the summed channels of each
 * 2 x 2 block into one Cb and one Cr sample. The constructor lays out the Y, U and V planes in one
 * buffer, with each row rounded up to four bytes. ToLimitedRange then passes each plane through a
 * 256-entry table computed at compile time.
 */
#include "Yuv420Frame.h"

#include <array>
#include <cstring>

namespace {
constexpr int RoundUp4(int n) {
    // Rounds up to a multiple of four: 5 becomes 8, and 8 stays 8.
    return (n + 3) & ~3;
}

// JFIF's coefficients in 16-bit fixed point.
constexpr int kShift = 16;
constexpr int kHalf = 1 << (kShift - 1);
constexpr int Fixed(double c) {
    // Rounds half away from zero, so negative coefficients round like positive ones; 0.5 becomes
    // 32768.
    return static_cast<int>(c * (1 << kShift) + (c < 0 ? -0.5 : 0.5));
}
constexpr int kYr = Fixed(0.299), kYg = Fixed(0.587), kYb = Fixed(0.114);
constexpr int kUr = Fixed(-0.168736), kUg = Fixed(-0.331264), kUb = Fixed(0.5);
constexpr int kVr = Fixed(0.5), kVg = Fixed(-0.418688), kVb = Fixed(-0.081312);

uint8_t Luma(const uint8_t* bgr) {
    // Bytes are B, G, R. The three weights add up to 65536, so white gives (65536 * 255 + 32768)
    // >> 16 = 255 and never overflows a byte.
    return static_cast<uint8_t>((kYr * bgr[2] + kYg * bgr[1] + kYb * bgr[0] + kHalf) >> kShift);
}
// Pure blue or red comes to 255.5, rounded up past the top.
uint8_t Chroma(int value) {
    return static_cast<uint8_t>(value > 255 ? 255 : value);
}
// Full range to limited, each value rounded to the nearest level: luma
// 0-255 onto 16-235; chroma onto 16-240 with its centre 128 kept.
using TLevelTable = std::array<uint8_t, 256>;
constexpr TLevelTable LimitedLevels(int from, int to, int span) {
    TLevelTable table{};
    for (int v = 0; v < 256; ++v) {
        const int scaled = (v - from) * span * 2;  // twice the offset from `from`, in 255ths
        // Adds or subtracts half of 510 before dividing, because integer division truncates toward
        // zero. For example, luma 128 gives 128 * 219 * 2 = 56064, then (56064 + 255) / 510 = 110,
        // so 16 + 110 = 126.
        table[v] = static_cast<uint8_t>(to + (scaled >= 0 ? scaled + 255 : scaled - 255) / 510);
    }
    return table;
}
constexpr TLevelTable kLimitedLuma = LimitedLevels(0, 16, 219);
constexpr TLevelTable kLimitedChroma = LimitedLevels(128, 128, 224);
static_assert(kLimitedLuma[0] == 16 && kLimitedLuma[255] == 235);
static_assert(kLimitedChroma[0] == 16 && kLimitedChroma[128] == 128 && kLimitedChroma[255] == 240);

// Only the first `width` bytes of each row are mapped; the padding up to the stride is left as it
// is.
void MapPlane(uint8_t* plane, int width, int height, int stride, const TLevelTable& table) {
    for (int y = 0; y < height; ++y) {
        uint8_t* row = plane + static_cast<size_t>(y) * stride;
        for (int x = 0; x < width; ++x) row[x] = table[row[x]];
    }
}
}  // namespace

TYuv420Frame::TYuv420Frame(int width, int height)
    : Width_(width),
      Height_(height),
      LumaStride_(RoundUp4(width)),
      ChromaStride_(RoundUp4(width / 2)) {
    const size_t luma = static_cast<size_t>(LumaStride_) * height;
    // Each chroma plane has half the rows and a stride of the half width rounded up. A 6 x 4
    // picture has luma stride 8 (32 bytes) and chroma stride 4 with 2 rows (8 bytes per plane).
    const size_t chroma = static_cast<size_t>(ChromaStride_) * (height / 2);
    Bytes_.resize(luma + 2 * chroma);
    std::memset(Bytes_.data(), 0, luma);
    // Zero luma with chroma at its centre 128 is black with no colour.
    std::memset(Bytes_.data() + luma, 128, 2 * chroma);
}

TYuv420Frame Yuv420FromBgr(const TFrameBitmap& picture) {
    TYuv420Frame frame(picture.Width(), picture.Height());
    // Steps two rows and two columns at a time and reads row y + 1 and pixel x + 1, so both
    // dimensions must be even.
    for (int y = 0; y < frame.Height(); y += 2) {
        const uint8_t* top = picture.Row(y);
        const uint8_t* bottom = picture.Row(y + 1);
        uint8_t* lumaTop = frame.Y() + static_cast<size_t>(y) * frame.LumaStride();
        uint8_t* lumaBottom = lumaTop + frame.LumaStride();
        uint8_t* u = frame.U() + static_cast<size_t>(y / 2) * frame.ChromaStride();
        uint8_t* v = frame.V() + static_cast<size_t>(y / 2) * frame.ChromaStride();
        for (int x = 0; x < frame.Width(); x += 2) {
            const uint8_t* p[4] = {top + x * 3, top + x * 3 + 3, bottom + x * 3,
                                   bottom + x * 3 + 3};
            lumaTop[x] = Luma(p[0]);
            lumaTop[x + 1] = Luma(p[1]);
            lumaBottom[x] = Luma(p[2]);
            lumaBottom[x + 1] = Luma(p[3]);
            // Chroma is linear: that of the mean colour is the mean chroma.
            const int b = p[0][0] + p[1][0] + p[2][0] + p[3][0];
            const int g = p[0][1] + p[1][1] + p[2][1] + p[3][1];
            const int r = p[0][2] + p[1][2] + p[2][2] + p[3][2];
            // The channel sums are four times the mean, so the result shifts two bits further. The
            // offset, also scaled by four, adds the chroma centre 128 and the rounding half.
            const int offset = (128 << (kShift + 2)) + (kHalf << 2);
            u[x / 2] = Chroma((kUr * r + kUg * g + kUb * b + offset) >> (kShift + 2));
            v[x / 2] = Chroma((kVr * r + kVg * g + kVb * b + offset) >> (kShift + 2));
        }
    }
    return frame;
}

void ToLimitedRange(TYuv420Frame& frame) {
    MapPlane(frame.Y(), frame.Width(), frame.Height(), frame.LumaStride(), kLimitedLuma);
    // Chroma planes cover half the width and height and use their own stride.
    MapPlane(frame.U(), frame.Width() / 2, frame.Height() / 2, frame.ChromaStride(),
             kLimitedChroma);
    MapPlane(frame.V(), frame.Width() / 2, frame.Height() / 2, frame.ChromaStride(),
             kLimitedChroma);
}
