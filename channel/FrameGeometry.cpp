#include "FrameGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Avx2Support.h"

// Both operations map every output pixel to source pixels through per-column
// tables made once per call, so the work per pixel is only the arithmetic.
// Each has a plain loop, which is the definition, and an AVX2 kernel for the
// bulk of the rows that gives the same bytes.

namespace {

// ---- ImgResize ------------------------------------------------------------

struct TResizeColumns {
    std::vector<uint32_t> Offset;    // source byte offset of pixel j, per output column
    std::vector<uint32_t> Fraction;  // fx, per output column
};

TResizeColumns ResizeColumns(int width, uint64_t xstep) {
    TResizeColumns columns{std::vector<uint32_t>(width), std::vector<uint32_t>(width)};
    for (int x = 0; x < width; ++x) {
        const uint64_t sx = static_cast<uint64_t>(x) * xstep;
        columns.Offset[x] = static_cast<uint32_t>((sx >> 15) * 3);
        columns.Fraction[x] = static_cast<uint32_t>(sx & 32767);
    }
    return columns;
}

// One output row, straight from the definition.
void ResizeRow(uint8_t* out, const uint8_t* top, const uint8_t* bottom,
               const TResizeColumns& columns, uint32_t fy) {
    for (size_t x = 0; x < columns.Offset.size(); ++x) {
        const uint32_t fx = columns.Fraction[x];
        const uint32_t wTR = (fx * (32768 - fy)) >> 15;
        const uint32_t wTL = (32768 - fy) - wTR;
        const uint32_t wBR = (fx * fy) >> 15;
        const uint32_t wBL = fy - wBR;
        const uint8_t* t = top + columns.Offset[x];
        const uint8_t* b = bottom + columns.Offset[x];
        for (int ch = 0; ch < 3; ++ch) {
            out[x * 3 + ch] = static_cast<uint8_t>(
                (t[ch] * wTL + t[ch + 3] * wTR + b[ch] * wBL + b[ch + 3] * wBR) >> 15);
        }
    }
}

// Copies the two source pixels that each output pixel blends, P(j) and
// P(j + 1), side by side: output pixel x reads bytes 6x to 6x + 5. Eight
// bytes are moved at a time, the two past the pair overwritten by the next
// (`packed` has two spare bytes); the last pair, which may end its frame,
// is moved as six.
// A row that a later output row reads (`next`, or null) is asked for
// meanwhile, a cache line at a time: the gathering waits for memory more
// than it computes.
void GatherPairs(uint8_t* packed, const uint8_t* row, const TResizeColumns& columns,
                 const uint8_t* next) {
    const size_t last = columns.Offset.size() - 1;
    for (size_t x = 0; x < last; ++x) {
        std::memcpy(packed + 6 * x, row + columns.Offset[x], 8);
        if (next && x % 4 == 0) __builtin_prefetch(next + columns.Offset[x]);
    }
    std::memcpy(packed + 6 * last, row + columns.Offset[last], 6);
}

#if FOTELLO_HAVE_AVX2_KERNELS
// The AVX2 resize takes 32 output bytes at a time. For every output byte it
// gathers the two source values it blends horizontally, (P(i, j), P(i, j + 1))
// and (P(i + 1, j), P(i + 1, j + 1)), as pairs of 16-bit numbers, multiplies
// them with the weight pairs (wTL, wTR) and (wBL, wBR) and adds the four
// products in one multiply-add step, exactly as the definition adds them.
// The gathering is a byte shuffle of a 16-byte source window per four output
// bytes, planned once per call. The weights fit the signed 16-bit multiplier
// whenever fy > 0. With fy = 0 the top weights alone would need 32768, so the
// top row is blended twice, with (32768 - wTR) split as 16384 + (16384 - wTR).
class TResizeAvx2 {
  public:
    // Plans nothing (and is not Usable) when `wanted` is false.
    TResizeAvx2(const TResizeColumns& columns, int width, int sourceWidth, bool wanted) {
        const size_t rowBytes = static_cast<size_t>(width) * 3;
        const size_t sourceRowBytes = static_cast<size_t>(sourceWidth) * 3;
        if (!wanted || rowBytes < 32 || sourceRowBytes < 16) return;
        Steps_ = std::vector<TStep>((rowBytes + 31) / 32);
        for (size_t s = 0; s < Steps_.size(); ++s) {
            // The last step is moved back to end at the row's end; the output
            // is a separate frame, so bytes done twice come out alike.
            TStep& step = Steps_[s];
            step.Output = std::min(32 * s, rowBytes - 32);
            for (size_t chunk = 0; chunk < 8; ++chunk) {
                uint32_t source[4];  // first source byte of each of four output bytes
                uint16_t fx2[4];
                for (size_t b = 0; b < 4; ++b) {
                    const size_t outputByte = step.Output + 4 * chunk + b;
                    const size_t x = outputByte / 3;
                    source[b] = columns.Offset[x] + static_cast<uint32_t>(outputByte - 3 * x);
                    fx2[b] = static_cast<uint16_t>(2 * columns.Fraction[x]);
                }
                const uint32_t low = *std::min_element(source, source + 4);
                const uint32_t high = *std::max_element(source, source + 4) + 3;
                // A window may not pass the end of the source row. Shrinking to
                // under a third spreads four output bytes wider than a window;
                // the plain loop does those.
                const uint32_t window =
                    std::min<uint32_t>(low, static_cast<uint32_t>(sourceRowBytes - 16));
                if (high - window >= 16) {
                    Steps_.clear();
                    return;
                }
                step.Window[chunk] = window;
                uint8_t* shuffle = step.Shuffle[chunk / 2] + 16 * (chunk % 2);
                uint16_t* fraction = step.DoubleFraction[chunk / 2] + 8 * (chunk % 2);
                for (size_t b = 0; b < 4; ++b) {
                    const uint8_t zero = 0x80;
                    const uint8_t pair[4] = {static_cast<uint8_t>(source[b] - window), zero,
                                             static_cast<uint8_t>(source[b] - window + 3), zero};
                    std::memcpy(shuffle + 4 * b, pair, 4);
                    fraction[2 * b] = fraction[2 * b + 1] = fx2[b];
                }
            }
        }
    }

    bool Usable() const { return !Steps_.empty(); }

    // One output row from source rows `top` and `top` + `stride`.
    FOTELLO_TARGET_AVX2 void Row(uint8_t* out, const uint8_t* top, size_t stride,
                                 uint32_t fy) const {
        // Weight pairs are (first - x, x) with x = (fx * multiplier) >> 15:
        // (32768 - fy - wTR, wTR) and (fy - wBR, wBR), or with fy = 0
        // (16384 - fx, fx) and (16384, 0), both on the top row.
        const bool split = fy == 0;
        const uint8_t* bottom = split ? top : top + stride;
        const __m256i upper = _mm256_set1_epi16(static_cast<short>(32768 - fy));  // 1..32768
        const __m256i lower = _mm256_set1_epi16(static_cast<short>(fy));
        const __m256i upperFirst = _mm256_set1_epi32(split ? 16384 : static_cast<int>(32768 - fy));
        const __m256i lowerFirst = _mm256_set1_epi32(split ? 16384 : static_cast<int>(fy));
        const __m256i minusPlus = _mm256_set1_epi32(0x0001FFFF);  // pairs (-1, +1)
        const __m256i inOrder = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
        for (const TStep& step : Steps_) {
            __m256i sums[4];
            for (int v = 0; v < 4; ++v) {
                const __m256i shuffle = Load32(step.Shuffle[v]);
                const __m256i upperValues = _mm256_shuffle_epi8(Windows(top, step, v), shuffle);
                const __m256i lowerValues = _mm256_shuffle_epi8(Windows(bottom, step, v), shuffle);
                // (fx * w) >> 15 as the high half of 2 fx * w, in both lanes of a
                // pair; (w, 0) + (-x, x) then gives the pair (w - x, x).
                const __m256i fx2 = Load32(step.DoubleFraction[v]);
                const __m256i upperWeights = _mm256_add_epi16(
                    _mm256_sign_epi16(_mm256_mulhi_epu16(fx2, upper), minusPlus), upperFirst);
                const __m256i lowerWeights = _mm256_add_epi16(
                    _mm256_sign_epi16(_mm256_mulhi_epu16(fx2, lower), minusPlus), lowerFirst);
                sums[v] = _mm256_srli_epi32(
                    _mm256_add_epi32(_mm256_madd_epi16(upperValues, upperWeights),
                                     _mm256_madd_epi16(lowerValues, lowerWeights)),
                    15);
            }
            // Packing works within 16-byte halves; the final reordering puts
            // the 4-byte groups back in row order.
            const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(sums[0], sums[1]),
                                                      _mm256_packs_epi32(sums[2], sums[3]));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + step.Output),
                                _mm256_permutevar8x32_epi32(bytes, inOrder));
        }
    }

  private:
    struct TStep {
        size_t Output;                       // first output byte
        uint32_t Window[8];                  // first source byte read, per four output bytes
        alignas(32) uint8_t Shuffle[4][32];  // window bytes to 16-bit pairs, per eight output bytes
        alignas(32) uint16_t DoubleFraction[4][16];  // 2 fx in both lanes of each pair
    };

    static FOTELLO_TARGET_AVX2 __m256i Load32(const void* p) {
        return _mm256_loadu_si256(static_cast<const __m256i*>(p));
    }

    static FOTELLO_TARGET_AVX2 __m256i Windows(const uint8_t* row, const TStep& step, int v) {
        return _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(row + step.Window[2 * v + 1]),
                                   reinterpret_cast<const __m128i*>(row + step.Window[2 * v]));
    }

    std::vector<TStep> Steps_;
};
#endif

// ---- Crop --------------------------------------------------------------------

// trunc(n * z) of the exact product, not of the product rounded to a double:
// 288 * (20 / 30.0) is 191.99999999999997 exactly, which a double rounds to 192.
int TruncatedExactProduct(int n, double z) {
    const double rounded = n * z;
    const double error = std::fma(static_cast<double>(n), z, -rounded);
    double whole = std::trunc(rounded);
    if (whole == rounded && error < 0) whole -= 1;
    return static_cast<int>(whole);
}

// Each output pixel takes the source pixel whose area holds its centre.
int NearestSource(int length, int i, int outputLength) {
    return static_cast<int>((2 * static_cast<int64_t>(i) + 1) * length /
                            (2 * static_cast<int64_t>(outputLength)));
}

// Enlarges one row of the crop rectangle into a whole output row. The plain
// way copies pixel by pixel; with AVX2 every 16 output bytes come from one
// 16-byte window of the source row through a byte shuffle made once per call
// (an enlargement reads at most as many bytes as it writes).
class TRowEnlarger {
  public:
    // Bytes the source rows must have readable after their end.
    static constexpr size_t kSpare = 16;

    TRowEnlarger(int sourceWidth, int width) : SourceByte_(static_cast<size_t>(width) * 3) {
        for (int x = 0; x < width; ++x)
            for (int ch = 0; ch < 3; ++ch)
                SourceByte_[static_cast<size_t>(x) * 3 + ch] = static_cast<uint32_t>(
                    static_cast<size_t>(NearestSource(sourceWidth, x, width)) * 3 + ch);
#if FOTELLO_HAVE_AVX2_KERNELS
        if (UseAvx2Kernels()) PlanShuffles();
#endif
    }

    void Row(uint8_t* out, const uint8_t* source) const {
#if FOTELLO_HAVE_AVX2_KERNELS
        if (!Steps_.empty()) return ShuffleRow(out, source);
#endif
        for (size_t i = 0; i < SourceByte_.size(); i += 3) {
            const uint8_t* p = source + SourceByte_[i];
            out[i] = p[0];
            out[i + 1] = p[1];
            out[i + 2] = p[2];
        }
    }

  private:
#if FOTELLO_HAVE_AVX2_KERNELS
    struct TStep {
        size_t Output;  // first output byte; the last step is moved back to end at the row's end
        uint32_t Window[2];  // first source byte read for each 16-byte half
        alignas(32) uint8_t Shuffle[32];
    };

    void PlanShuffles() {
        const size_t bytes = SourceByte_.size();
        if (bytes < 32) return;
        for (size_t k = 0; k < bytes; k += 32) {
            TStep step{std::min(k, bytes - 32), {}, {}};
            for (int half = 0; half < 2; ++half) {
                const auto first =
                    SourceByte_.begin() + static_cast<std::ptrdiff_t>(step.Output + 16 * half);
                const auto [low, high] = std::minmax_element(first, first + 16);
                if (*high - *low >= 16) {  // no single window: keep the plain loop
                    Steps_.clear();
                    return;
                }
                step.Window[half] = *low;
                for (int b = 0; b < 16; ++b)
                    step.Shuffle[16 * half + b] = static_cast<uint8_t>(first[b] - *low);
            }
            Steps_.push_back(step);
        }
    }

    FOTELLO_TARGET_AVX2 void ShuffleRow(uint8_t* out, const uint8_t* source) const {
        for (const TStep& step : Steps_) {
            const __m256i windows =
                _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(source + step.Window[1]),
                                    reinterpret_cast<const __m128i*>(source + step.Window[0]));
            const __m256i shuffle =
                _mm256_load_si256(reinterpret_cast<const __m256i*>(step.Shuffle));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + step.Output),
                                _mm256_shuffle_epi8(windows, shuffle));
        }
    }

    std::vector<TStep> Steps_;
#endif
    std::vector<uint32_t> SourceByte_;  // per output byte
};

}  // namespace

void ResizeInto(const TPixelRows& source, TFrameBitmap& target, int width, int height) {
    target.SetSize(width, height, 24);
    target.Palette().clear();
    const uint64_t xstep =
        static_cast<uint64_t>(source.Width - 1) * 32768u / static_cast<uint64_t>(width);
    const uint64_t ystep =
        static_cast<uint64_t>(source.Height - 1) * 32768u / static_cast<uint64_t>(height);
    const TResizeColumns columns = ResizeColumns(width, xstep);
    const auto sourceRow = [&](uint64_t sy) { return source.First + (sy >> 15) * source.Stride; };

#if FOTELLO_HAVE_AVX2_KERNELS
    const TResizeAvx2 kernel(columns, width, source.Width, UseAvx2Kernels());
    if (kernel.Usable()) {
        for (int y = 0; y < height; ++y) {
            const uint64_t sy = static_cast<uint64_t>(y) * ystep;
            kernel.Row(target.Row(y), sourceRow(sy), source.Stride,
                       static_cast<uint32_t>(sy & 32767));
        }
        return;
    }
    // Shrinking to under a third: the two source pixels of every output
    // pixel are first gathered side by side into a packed pair of rows, which
    // the same kernel then blends as a halving. (Columns at least a pixel
    // apart let the gathering move eight bytes at a time.)
    if (UseAvx2Kernels() && xstep >= 32768) {
        TResizeColumns pairs = columns;
        for (int x = 0; x < width; ++x) pairs.Offset[x] = static_cast<uint32_t>(6 * x);
        const TResizeAvx2 packedKernel(pairs, width, 2 * width, true);
        if (packedKernel.Usable()) {
            const size_t packedBytes = static_cast<size_t>(width) * 6;
            constexpr int kAhead = 2;  // output rows between a prefetch and its use
            std::vector<uint8_t> packed(2 * packedBytes + 2);
            for (int y = 0; y < height; ++y) {
                const uint64_t sy = static_cast<uint64_t>(y) * ystep;
                const uint32_t fy = static_cast<uint32_t>(sy & 32767);
                const uint8_t* top = sourceRow(sy);
                const uint8_t* next =
                    y + kAhead < height ? sourceRow(sy + kAhead * ystep) : nullptr;
                GatherPairs(packed.data(), top, columns, next);
                // With fy = 0 the kernel reads the top row only.
                if (fy != 0)
                    GatherPairs(packed.data() + packedBytes, top + source.Stride, columns,
                                next ? next + source.Stride : nullptr);
                packedKernel.Row(target.Row(y), packed.data(), packedBytes, fy);
            }
            return;
        }
    }
#endif
    for (int y = 0; y < height; ++y) {
        const uint64_t sy = static_cast<uint64_t>(y) * ystep;
        const uint8_t* top = sourceRow(sy);
        ResizeRow(target.Row(y), top, top + source.Stride, columns,
                  static_cast<uint32_t>(sy & 32767));
    }
}

void ImgResize(TFrameBitmap& frame, int width, int height) {
    if (frame.Width() < 10 || frame.Height() < 10 || width <= 0 || height <= 0) return;
    EnsureFrame24Bit(frame);
    // The frame itself is the source; the result is built beside it and
    // then takes its place.
    TFrameBitmap resized;
    ResizeInto({frame.Bits(), static_cast<size_t>(frame.Stride()), frame.Width(), frame.Height()},
               resized, width, height);
    frame = std::move(resized);
}

TCropRect CropRectangle(int frameWidth, int frameHeight, int zoom) {
    const double z = zoom / 30.0;
    const int cw = TruncatedExactProduct(frameWidth, z);
    const int ch = TruncatedExactProduct(frameHeight, z);
    return {frameWidth / 2 - cw / 2, frameHeight / 2 - ch / 2, cw, ch};
}

void Crop(TFrameBitmap& frame, int zoom) {
    EnsureFrame24Bit(frame);
    const int w = frame.Width();
    const int h = frame.Height();
    const TCropRect rect = CropRectangle(w, h, zoom);
    if (rect.Width <= 0 || rect.Height <= 0 || rect.Width > w || rect.Height > h) return;

    // The rectangle is copied aside, then enlarged over the frame. Output rows
    // that show the same source row as the row before are copies of it.
    const size_t cropRowBytes = static_cast<size_t>(rect.Width) * 3;
    std::vector<uint8_t> crop(static_cast<size_t>(rect.Height) * cropRowBytes +
                              TRowEnlarger::kSpare);
    for (int r = 0; r < rect.Height; ++r)
        std::memcpy(crop.data() + static_cast<size_t>(r) * cropRowBytes,
                    frame.Row(rect.Top + r) + static_cast<size_t>(rect.Left) * 3, cropRowBytes);
    const TRowEnlarger enlarger(rect.Width, w);
    int previous = -1;
    for (int y = 0; y < h; ++y) {
        const int sourceRow = NearestSource(rect.Height, y, h);
        if (sourceRow == previous)
            std::memcpy(frame.Row(y), frame.Row(y - 1), frame.Stride());
        else
            enlarger.Row(frame.Row(y), crop.data() + static_cast<size_t>(sourceRow) * cropRowBytes);
        previous = sourceRow;
    }
}
