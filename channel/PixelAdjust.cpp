#include "PixelAdjust.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Avx2Support.h"

// A 24-bit frame is one packed run of bytes, so the point operations treat it
// as a flat array rather than row by row. Every operation has a plain loop,
// which is the definition and handles what the wide kernels leave over, and
// where the compiler's own vectorisation falls short an AVX2 kernel that
// computes the same bytes 32 at a time.

namespace {
inline uint8_t ClampByte(int v) {
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Bytes from p to the next 32-byte boundary. Wide loads and stores that
// straddle cache lines cost extra, so in-place loops start there.
inline size_t BytesToAlignment(const uint8_t* p) {
    return (32 - reinterpret_cast<uintptr_t>(p) % 32) % 32;
}

#if FOTELLO_HAVE_AVX2_KERNELS
FOTELLO_TARGET_AVX2 FOTELLO_ALWAYS_INLINE __m256i Load32(const uint8_t* q) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
}
#endif

// ---- Grey ----------------------------------------------------------------

inline void GreyPixels(uint8_t* p, size_t first, size_t end) {
    for (size_t i = first; i < end; ++i) {
        const unsigned sum = p[i * 3] + p[i * 3 + 1] + p[i * 3 + 2];
        const uint8_t g = static_cast<uint8_t>(sum / 3);
        p[i * 3] = g;
        p[i * 3 + 1] = g;
        p[i * 3 + 2] = g;
    }
}

#if FOTELLO_HAVE_AVX2_KERNELS
// The AVX2 kernel takes the frame 32 bytes at a time. Reading at the byte,
// one after and two after gives at every place i the grey of the three bytes
// from i on. A pixel's bytes all take the grey of its first byte, chosen by a
// byte shuffle within each 16-byte half; the first one or two bytes of a half
// may belong to a pixel that starts in the half before, whose grey a second
// shuffle takes from there. 96 bytes bring the pixel starts back to the same
// places, so the loop takes three steps at a time.
struct TGreyShuffles {
    __m256i Own, Before;  // picks from this half, and from the half before
};

FOTELLO_TARGET_AVX2 TGreyShuffles GreyShuffles(size_t firstByte) {
    // The greys of a half are packed with those of even places first, so
    // place e sits at e / 2 when even and at 8 + e / 2 when odd.
    auto packed = [](size_t place) {
        return static_cast<uint8_t>(place % 2 == 0 ? place / 2 : 8 + place / 2);
    };
    const uint8_t none = 0x80;  // a shuffle gives 0 here
    alignas(32) uint8_t own[32], before[32];
    for (size_t i = 0; i < 32; ++i) {
        const size_t place = i % 16;
        const size_t back = (firstByte + i) % 3;  // bytes back to the pixel's first byte
        const bool inHalf = place >= back;
        own[i] = inHalf ? packed(place - back) : none;
        before[i] = inHalf ? none : packed(16 + place - back);
    }
    return {_mm256_load_si256(reinterpret_cast<const __m256i*>(own)),
            _mm256_load_si256(reinterpret_cast<const __m256i*>(before))};
}

// Greys the 32 bytes at q, whose place among the three steps of a group fits
// `shuffles`; `previous` holds the packed greys of the 32 bytes before and is
// updated.
FOTELLO_TARGET_AVX2 FOTELLO_ALWAYS_INLINE void GreyStep(uint8_t* q, const TGreyShuffles& shuffles,
                                                        __m256i& previous) {
    const __m256i ones = _mm256_set1_epi8(1);
    const __m256i lowByte = _mm256_set1_epi16(0x00FF);
    const __m256i third = _mm256_set1_epi16(21846);  // high half of s * 21846 is s / 3 for s <= 765
    // 16-bit lane j of each read holds two bytes: 2j, 2j + 1 at q, 2j + 1,
    // 2j + 2 at q + 1 (added by the multiply-add), 2j + 2, 2j + 3 at q + 2.
    const __m256i at = Load32(q), next = Load32(q + 1), second = Load32(q + 2);
    const __m256i middle = _mm256_maddubs_epi16(next, ones);
    const __m256i sumEven =
        _mm256_add_epi16(_mm256_and_si256(at, lowByte), middle);  // bytes 2j..2j+2
    const __m256i sumOdd =
        _mm256_add_epi16(middle, _mm256_srli_epi16(second, 8));  // bytes 2j+1..2j+3
    const __m256i greys =
        _mm256_packus_epi16(_mm256_mulhi_epu16(sumEven, third), _mm256_mulhi_epu16(sumOdd, third));
    const __m256i halfBefore = _mm256_permute2x128_si256(previous, greys, 0x21);
    const __m256i out = _mm256_or_si256(_mm256_shuffle_epi8(greys, shuffles.Own),
                                        _mm256_shuffle_epi8(halfBefore, shuffles.Before));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(q), out);
    previous = greys;
}

// Greys `groups` runs of 96 bytes from p, a pixel start; reads 2 bytes beyond.
// Every read is ahead of the bytes already written.
FOTELLO_TARGET_AVX2 void GreyGroupsAvx2(uint8_t* p, size_t groups) {
    const TGreyShuffles shuffles[3] = {GreyShuffles(0), GreyShuffles(32), GreyShuffles(64)};
    __m256i previous = _mm256_setzero_si256();  // the first step needs no earlier greys
    for (size_t k = 0; k < groups; ++k) {
        uint8_t* q = p + k * 96;
        GreyStep(q, shuffles[0], previous);
        GreyStep(q + 32, shuffles[1], previous);
        GreyStep(q + 64, shuffles[2], previous);
    }
}
#endif

void GreyFrame(uint8_t* p, size_t pixels) {
    // The 96-byte groups start at the first pixel whose first byte lies on a
    // 32-byte boundary; the pixels before and after them go one by one.
    size_t first = 0, groups = 0;
#if FOTELLO_HAVE_AVX2_KERNELS
    if (UseAvx2Kernels()) {
        while (first < 32 && first < pixels && BytesToAlignment(p + 3 * first) != 0) ++first;
        const size_t rest = (pixels - first) * 3;
        groups = rest >= 98 ? (rest - 2) / 96 : 0;
    }
#endif
    const size_t groupEnd = first + groups * 32;
    GreyPixels(p, 0, groups > 0 ? first : pixels);
    if (groups == 0) return;
    // The last group also reads two bytes of the first pixel after it, for
    // sums it does not use, so the order does not matter.
    GreyPixels(p, groupEnd, pixels);
#if FOTELLO_HAVE_AVX2_KERNELS
    GreyGroupsAvx2(p + 3 * first, groups);
#endif
}

// ---- Offsets with clamping --------------------------------------------------

// Adding an offset with clamping, written in bytes only: first clamp the value
// to the range that cannot overflow (up to 255 - offset for a positive offset,
// from -offset for a negative one), then add with byte wrap-around. Every lane
// stays 8 bits wide, so the compiler's vector code handles 16 or 32 at once.
struct TClampedAdd {
    uint8_t Low, High, Offset;
    explicit TClampedAdd(int offset)
        : Low(static_cast<uint8_t>(offset < 0 ? -offset : 0)),
          High(static_cast<uint8_t>(offset > 0 ? 255 - offset : 255)),
          Offset(static_cast<uint8_t>(offset)) {}
};

FOTELLO_ALWAYS_INLINE uint8_t AddClampedByte(uint8_t v, uint8_t low, uint8_t high, uint8_t offset) {
    return static_cast<uint8_t>(std::max(std::min(v, high), low) + offset);
}

// The three channel offsets repeat every 3 bytes; spread over 96 bytes (a
// whole number of pixels and of 16- and 32-byte registers) they become plain
// tables that the inner loop walks in step with the bytes. `phase` is the
// channel of the first byte (0 blue, 1 green, 2 red).
struct TPixelPattern {
    static constexpr size_t kBytes = 96;
    uint8_t Low[kBytes], High[kBytes], Offset[kBytes];
    TPixelPattern(int b, int g, int r, size_t phase) {
        const TClampedAdd channel[3] = {TClampedAdd(b), TClampedAdd(g), TClampedAdd(r)};
        for (size_t i = 0; i < kBytes; ++i) {
            const TClampedAdd& add = channel[(phase + i) % 3];
            Low[i] = add.Low;
            High[i] = add.High;
            Offset[i] = add.Offset;
        }
    }
};

FOTELLO_ALWAYS_INLINE void AddPattern(uint8_t* bytes, size_t count, const TPixelPattern& shared) {
    // A private copy of the tables: the frame's bytes cannot overlap it, so
    // the compiler keeps the tables in registers instead of reloading them.
    const TPixelPattern pattern = shared;
    constexpr size_t kBlock = TPixelPattern::kBytes;
    size_t i = 0;
    for (; i + kBlock <= count; i += kBlock) {
        uint8_t* block = bytes + i;
        for (size_t k = 0; k < kBlock; ++k)
            block[k] = AddClampedByte(block[k], pattern.Low[k], pattern.High[k], pattern.Offset[k]);
    }
    for (size_t k = 0; i < count; ++i, ++k)
        bytes[i] = AddClampedByte(bytes[i], pattern.Low[k], pattern.High[k], pattern.Offset[k]);
}

void AddPatternPlain(uint8_t* bytes, size_t count, const TPixelPattern& pattern) {
    AddPattern(bytes, count, pattern);
}

#if FOTELLO_HAVE_AVX2_KERNELS
FOTELLO_TARGET_AVX2 void AddPatternAvx2(uint8_t* bytes, size_t count,
                                        const TPixelPattern& pattern) {
    AddPattern(bytes, count, pattern);
}
#endif

// Adds (b, g, r) to every pixel of a 24-bit run, clamped. The first few bytes
// go on their own so that the wide loop starts on a 32-byte boundary.
void AddToPixels(uint8_t* bytes, size_t count, int b, int g, int r) {
    const size_t head = std::min(count, BytesToAlignment(bytes));
    AddPatternPlain(bytes, head, TPixelPattern(b, g, r, 0));
    const TPixelPattern pattern(b, g, r, head % 3);
#if FOTELLO_HAVE_AVX2_KERNELS
    if (UseAvx2Kernels()) return AddPatternAvx2(bytes + head, count - head, pattern);
#endif
    AddPatternPlain(bytes + head, count - head, pattern);
}

// ---- Contrast ----------------------------------------------------------------

// |127 - v| * c / 255 for distances up to 128 equals the high half of the
// distance times ceil(c * 65536 / 255): the rounding error stays below
// 128 / 65536, less than the 1 / 255 gap to the next whole number. That turns
// the division into one 16-bit high multiply per value.
uint16_t ContrastScale(int c) {
    return static_cast<uint16_t>((c * 65536 + 254) / 255);
}

inline void ContrastValues(uint8_t* p, size_t first, size_t end, int c) {
    for (size_t i = first; i < end; ++i) {
        const int v = p[i];
        const int shift = (v > 127 ? v - 127 : 127 - v) * c / 255;
        p[i] = static_cast<uint8_t>(v > 127 ? v - shift : v + shift);
    }
}

#if FOTELLO_HAVE_AVX2_KERNELS
// Returns how many bytes it did (a multiple of 32).
FOTELLO_TARGET_AVX2 size_t ContrastAvx2(uint8_t* p, size_t count, uint16_t scale) {
    const __m256i middle = _mm256_set1_epi8(127);
    const __m256i lowByte = _mm256_set1_epi16(0x00FF);
    const __m256i m = _mm256_set1_epi16(static_cast<short>(scale));
    size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        // 127 - v as a signed byte: positive below the middle, negative above
        // it (255 gives -128, whose absolute value reads as 128 unsigned).
        const __m256i towardsMiddle = _mm256_sub_epi8(middle, v);
        const __m256i distance = _mm256_abs_epi8(towardsMiddle);
        // Even and odd bytes each in the low half of their own 16-bit lanes.
        const __m256i shiftEven = _mm256_mulhi_epu16(_mm256_and_si256(distance, lowByte), m);
        const __m256i shiftOdd = _mm256_mulhi_epu16(_mm256_srli_epi16(distance, 8), m);
        const __m256i shift = _mm256_or_si256(shiftEven, _mm256_slli_epi16(shiftOdd, 8));
        // The shift takes the sign of the way to the middle.
        const __m256i move = _mm256_sign_epi8(shift, towardsMiddle);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i), _mm256_add_epi8(v, move));
    }
    return i;
}
#endif

// ---- Sharpen -------------------------------------------------------------------

// The two fixed-point weights split at bit 16, so that every product can be
// formed in 16-bit lanes: (x * W + 32767) >> 16 is x * High + the high half
// of x * Low, plus one when the low half of x * Low exceeds 32768.
struct TSharpenWeights {
    int Centre, Neighbour;  // C and K
    uint16_t CentreHigh, CentreLow, NeighbourHigh, NeighbourLow;
    TSharpenWeights(int c, int k)
        : Centre(c),
          Neighbour(k),
          CentreHigh(static_cast<uint16_t>(c >> 16)),
          CentreLow(static_cast<uint16_t>(c & 0xFFFF)),
          NeighbourHigh(static_cast<uint16_t>(k >> 16)),
          NeighbourLow(static_cast<uint16_t>(k & 0xFFFF)) {}
    // The 16-bit kernel needs centre x CentreHigh and the sum's share to fit
    // in signed 16 bits: true for amounts below 16, the settings' range.
    bool FitsSixteenBits() const { return CentreHigh < 16 && NeighbourHigh < 4; }
    // (s * Low + 32767) >> 16 differs from the processor's rounding multiply,
    // (s * (Low / 2) + 16384) >> 15, only on a tie, s * Low = 32768 modulo
    // 65536. For Low = 2^t x odd the smallest such s is 2^(15 - t), so sums up
    // to 5 x 255 never tie when t < 5. An odd Low cannot be halved.
    bool NeighbourRoundsLikeProcessor() const {
        return NeighbourLow == 0 || (NeighbourLow % 2 == 0 && NeighbourLow % 32 != 0);
    }
};

// Products are formed in `Product`, wide enough for the weights.
template <typename Product>
void SharpenValuesIn(uint8_t* out, const uint8_t* above, const uint8_t* mid, const uint8_t* below,
                     size_t first, size_t end, const TSharpenWeights& w) {
    const Product c = w.Centre, k = w.Neighbour;
    for (size_t i = first; i < end; ++i) {
        const Product centre = mid[i];
        const Product sum = centre + mid[i - 3] + mid[i + 3] + above[i] + below[i];
        out[i] =
            ClampByte(static_cast<int>(((centre * c + 32767) >> 16) - ((sum * k + 32767) >> 16)));
    }
}

void SharpenValues(uint8_t* out, const uint8_t* above, const uint8_t* mid, const uint8_t* below,
                   size_t first, size_t end, const TSharpenWeights& w) {
    if (w.FitsSixteenBits())  // then every product stays below 2^29
        SharpenValuesIn<int32_t>(out, above, mid, below, first, end, w);
    else
        SharpenValuesIn<int64_t>(out, above, mid, below, first, end, w);
}

#if FOTELLO_HAVE_AVX2_KERNELS
struct TSharpenLanes {
    __m256i CentreHigh, CentreLow, NeighbourHigh, NeighbourLow, NeighbourHalfLow;
};

// (x * (high * 65536 + low) + 32767) >> 16 for 16-bit lanes x, the general way.
FOTELLO_TARGET_AVX2 FOTELLO_ALWAYS_INLINE __m256i RoundedProduct(__m256i x, __m256i high,
                                                                 __m256i low) {
    const __m256i carry = _mm256_srli_epi16(
        _mm256_avg_epu16(_mm256_mullo_epi16(x, low), _mm256_set1_epi16(32766)), 15);
    return _mm256_add_epi16(_mm256_add_epi16(_mm256_mulhi_epu16(x, low), carry),
                            _mm256_mullo_epi16(x, high));
}

// Which shortcuts the weights allow (see TSharpenWeights). The rounding
// multiply needs a whole centre weight (a whole amount) and a neighbour weight
// that never ties; below 65536 (amounts up to 6) the neighbour weight has no
// high part either.
enum class TSharpenPath { General, RoundingMultiply, RoundingMultiplyLowOnly };

template <TSharpenPath Path>
FOTELLO_TARGET_AVX2 FOTELLO_ALWAYS_INLINE __m256i SharpenLanes(__m256i centre, __m256i sum,
                                                               const TSharpenLanes& w) {
    if (Path == TSharpenPath::General)
        return _mm256_sub_epi16(RoundedProduct(centre, w.CentreHigh, w.CentreLow),
                                RoundedProduct(sum, w.NeighbourHigh, w.NeighbourLow));
    __m256i neighbours = _mm256_mulhrs_epi16(sum, w.NeighbourHalfLow);
    if (Path == TSharpenPath::RoundingMultiply)
        neighbours = _mm256_add_epi16(neighbours, _mm256_mullo_epi16(sum, w.NeighbourHigh));
    return _mm256_sub_epi16(_mm256_mullo_epi16(centre, w.CentreHigh), neighbours);
}

FOTELLO_TARGET_AVX2 FOTELLO_ALWAYS_INLINE __m256i Lanes16(uint16_t v) {
    return _mm256_set1_epi16(static_cast<short>(v));
}

// Adds byte pairs of two registers into 16-bit lanes (the low and high
// halves of each 16-byte lane, as unpacking gives them).
FOTELLO_TARGET_AVX2 FOTELLO_ALWAYS_INLINE void AddWidened(__m256i x, __m256i y, __m256i& lo,
                                                          __m256i& hi) {
    const __m256i ones = _mm256_set1_epi8(1);
    lo = _mm256_maddubs_epi16(_mm256_unpacklo_epi8(x, y), ones);
    hi = _mm256_maddubs_epi16(_mm256_unpackhi_epi8(x, y), ones);
}

// The five inputs of 32 output bytes at i: the centre, its left and right
// neighbours in the row, and the rows above and below.
struct TSharpenInputs {
    __m256i Centre, Left, Right, Above, Below;
};

FOTELLO_TARGET_AVX2 FOTELLO_ALWAYS_INLINE TSharpenInputs LoadSharpenInputs(const uint8_t* row,
                                                                           const uint8_t* above,
                                                                           const uint8_t* below,
                                                                           size_t i) {
    return {Load32(row + i), Load32(row + i - 3), Load32(row + i + 3), Load32(above + i),
            Load32(below + i)};
}

template <TSharpenPath Path>
FOTELLO_TARGET_AVX2 FOTELLO_ALWAYS_INLINE __m256i SharpenStep(const TSharpenInputs& in,
                                                              const TSharpenLanes& w) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i verticalLo, verticalHi, horizontalLo, horizontalHi;
    AddWidened(in.Above, in.Below, verticalLo, verticalHi);
    AddWidened(in.Left, in.Right, horizontalLo, horizontalHi);
    const __m256i cLo = _mm256_unpacklo_epi8(in.Centre, zero),
                  cHi = _mm256_unpackhi_epi8(in.Centre, zero);
    const __m256i sumLo = _mm256_add_epi16(_mm256_add_epi16(verticalLo, horizontalLo), cLo);
    const __m256i sumHi = _mm256_add_epi16(_mm256_add_epi16(verticalHi, horizontalHi), cHi);
    return _mm256_packus_epi16(SharpenLanes<Path>(cLo, sumLo, w),
                               SharpenLanes<Path>(cHi, sumHi, w));
}

// Sharpens the inner bytes first..end of `row` in place in 32-byte steps and
// leaves the row's input in `saved` for the row below. Each step's input is
// read before the step before it is written, so its left neighbours are still
// the input. The last step, which overlaps bytes already sharpened, reads the
// row from `saved`, completed by then. Returns false (having done nothing)
// when the row is shorter than one step.
template <TSharpenPath Path>
FOTELLO_TARGET_AVX2 bool SharpenRowAvx2(uint8_t* row, const uint8_t* above, const uint8_t* below,
                                        uint8_t* saved, size_t first, size_t end, size_t rowBytes,
                                        const TSharpenWeights& weights) {
    const size_t steps = (end - first) / 32;
    if (steps == 0) return false;
    const TSharpenLanes w{Lanes16(weights.CentreHigh), Lanes16(weights.CentreLow),
                          Lanes16(weights.NeighbourHigh), Lanes16(weights.NeighbourLow),
                          Lanes16(static_cast<uint16_t>(weights.NeighbourLow / 2))};
    TSharpenInputs in = LoadSharpenInputs(row, above, below, first);
    for (size_t k = 0; k < steps; ++k) {
        const size_t i = first + 32 * k;
        const __m256i out = SharpenStep<Path>(in, w);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(saved + i), in.Centre);
        if (k + 1 < steps) in = LoadSharpenInputs(row, above, below, i + 32);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + i), out);
    }
    const size_t done = first + 32 * steps;
    std::memcpy(saved, row, first);
    std::memcpy(saved + done, row + done, rowBytes - done);
    if (done < end) {
        const size_t i = end - 32;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + i),
                            SharpenStep<Path>(LoadSharpenInputs(saved, above, below, i), w));
    }
    return true;
}
#endif

// Sharpens the inner bytes first..end of `row` in place, from the input of the
// row above (`above`) and the row below, still unchanged in the frame. The
// row's own input is left in `saved` (rowBytes long) for the next row.
void SharpenRow(uint8_t* row, const uint8_t* above, const uint8_t* below, uint8_t* saved,
                size_t first, size_t end, size_t rowBytes, const TSharpenWeights& w) {
#if FOTELLO_HAVE_AVX2_KERNELS
    if (UseAvx2Kernels() && w.FitsSixteenBits()) {
        using enum TSharpenPath;
        const bool rounding = w.CentreLow == 0 && w.NeighbourRoundsLikeProcessor();
        const bool done =
            !rounding ? SharpenRowAvx2<General>(row, above, below, saved, first, end, rowBytes, w)
            : w.NeighbourHigh > 0 ? SharpenRowAvx2<RoundingMultiply>(row, above, below, saved,
                                                                     first, end, rowBytes, w)
                                  : SharpenRowAvx2<RoundingMultiplyLowOnly>(
                                        row, above, below, saved, first, end, rowBytes, w);
        if (done) return;
    }
#endif
    std::memcpy(saved, row, rowBytes);
    SharpenValues(row, above, saved, below, first, end, w);
}
}  // namespace

void ConvertBitmapToGrayscale2(TFrameBitmap& frame) {
    EnsureFrame24Bit(frame);
    GreyFrame(frame.Bits(), static_cast<size_t>(frame.Width()) * frame.Height());
}

int BrightChange(TFrameBitmap& frame, int offset, int darkLineY) {
    EnsureFrame24Bit(frame);
    int level = 0;
    if (darkLineY >= 0 && darkLineY < frame.Height()) {
        const uint8_t* row = frame.Row(darkLineY);
        for (int x = 0; x < frame.Width(); ++x) level += row[x * 3 + 2];
    }
    if (offset != 0) AddToPixels(frame.Bits(), frame.ByteCount(), offset, offset, offset);
    return level;
}

void Contrast(TFrameBitmap& frame, int amount) {
    EnsureFrame24Bit(frame);
    if (amount == 0) return;
    uint8_t* p = frame.Bits();
    const size_t count = frame.ByteCount();
    const int c = -amount;  // 1..100
    size_t done = 0;
#if FOTELLO_HAVE_AVX2_KERNELS
    if (UseAvx2Kernels() && c > 0 && c < 255) {
        const size_t head = std::min(count, BytesToAlignment(p));
        ContrastValues(p, 0, head, c);
        done = head + ContrastAvx2(p + head, count - head, ContrastScale(c));
    }
#endif
    ContrastValues(p, done, count, c);
}

void ColourChange(TFrameBitmap& frame, int red, int green, int blue) {
    EnsureFrame24Bit(frame);
    if (red == 0 && green == 0 && blue == 0) return;
    AddToPixels(frame.Bits(), frame.ByteCount(), blue, green, red);
}

void Sharpen(TFrameBitmap& frame, float amount) {
    if (frame.Width() < 3 || frame.Height() < 3 || amount < 1.0f) return;
    const float f = (amount - 1.0f) / 5.0f;
    const TSharpenWeights weights(static_cast<int>(std::lround(amount * 65536.0f)),
                                  static_cast<int>(std::lround(f * 65536.0f)));
    EnsureFrame24Bit(frame);

    // The frame is sharpened row by row in place. The input of the row above
    // is kept in one of two row copies, which each row fills for the next.
    const int h = frame.Height();
    const size_t rowBytes = static_cast<size_t>(frame.Stride());
    std::vector<uint8_t> copies(2 * rowBytes);
    uint8_t* above = copies.data();
    uint8_t* saved = above + rowBytes;
    std::memcpy(above, frame.Row(0), rowBytes);
    // Only the inner pixels change: the border keeps its input values.
    const size_t first = 3, end = rowBytes - 3;
    for (int y = 1; y < h - 1; ++y) {
        SharpenRow(frame.Row(y), above, frame.Row(y + 1), saved, first, end, rowBytes, weights);
        std::swap(above, saved);
    }
}
