#include "FloydSteinberg.h"

#include <algorithm>
#include <cstring>

#include "Avx2Support.h"

namespace {
inline int ClampByte(int v) {
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// One row of Floyd-Steinberg as the general loop of the other filters would:
// the error for the right neighbour is kept in registers and each place of
// the row below is written once, as a sum, when no later pixel adds to it.
struct TFloydRow {
    const uint8_t* Pixels;
    const int* Here;  // error sums in sixteenths for this row, from the rows above
    int* Below;       // and for the next row, written here
    uint8_t* Out;
    int RightB = 0, RightG = 0, RightR = 0;  // 7/16 of the last error
    // The shares of the place below the last pixel and of the next one.
    int BelowB = 0, BelowG = 0, BelowR = 0, NextB = 0, NextG = 0, NextR = 0;

    FOTELLO_ALWAYS_INLINE void Step(int x, TNearestColour& lookup, const uint8_t* paletteBlue,
                                    const uint8_t* paletteGreen, const uint8_t* paletteRed) {
        const uint8_t* p = Pixels + x * 3;
        const int* sum = Here + x * 3;
        const int b = ClampByte(p[0] + ((sum[0] + RightB + 8) >> 4));
        const int g = ClampByte(p[1] + ((sum[1] + RightG + 8) >> 4));
        const int r = ClampByte(p[2] + ((sum[2] + RightR + 8) >> 4));
        const int index = lookup.Nearest(b, g, r);
        Out[x] = static_cast<uint8_t>(index);
        const int eb = b - paletteBlue[index], eg = g - paletteGreen[index],
                  er = r - paletteRed[index];
        RightB = eb * 7, RightG = eg * 7, RightR = er * 7;
        int* left = Below + (x - 1) * 3;
        left[0] = BelowB + eb * 3, left[1] = BelowG + eg * 3, left[2] = BelowR + er * 3;
        BelowB = NextB + eb * 5, BelowG = NextG + eg * 5, BelowR = NextR + er * 5;
        NextB = eb, NextG = eg, NextR = er;
    }
    void Finish(int width) {
        int* last = Below + (width - 1) * 3;
        last[0] = BelowB, last[1] = BelowG, last[2] = BelowR;
    }
};

void MapFloydSteinbergPlain(const TFrameBitmap& frame, const std::vector<TPaletteEntry>& palette,
                            TNearestColour& lookup, uint8_t* out) {
    const int width = frame.Width(), height = frame.Height();
    uint8_t paletteBlue[256] = {}, paletteGreen[256] = {}, paletteRed[256] = {};
    for (size_t i = 0; i < palette.size(); ++i) {
        paletteBlue[i] = palette[i].Blue;
        paletteGreen[i] = palette[i].Green;
        paletteRed[i] = palette[i].Red;
    }
    // Three rows of error sums, each with a spare place at either end.
    const size_t rowLength = (static_cast<size_t>(width) + 2) * 3;
    std::vector<int> sums(3 * rowLength, 0);
    int* rows[3] = {sums.data() + 3, sums.data() + 3 + rowLength, sums.data() + 3 + 2 * rowLength};
    int y = 0;
    // Two rows at once, the lower two pixels behind, so that the chains of
    // the two rows (each pixel waits for its left neighbour's error) overlap.
    // A pixel's sum is complete once the upper row has passed the pixel to
    // its lower right.
    for (; y + 1 < height && width >= 3; y += 2) {
        TFloydRow upper{frame.Row(y), rows[0], rows[1], out + static_cast<size_t>(y) * width};
        TFloydRow lower{frame.Row(y + 1), rows[1], rows[2],
                        out + static_cast<size_t>(y + 1) * width};
        upper.Step(0, lookup, paletteBlue, paletteGreen, paletteRed);
        upper.Step(1, lookup, paletteBlue, paletteGreen, paletteRed);
        for (int x = 2; x < width; ++x) {
            upper.Step(x, lookup, paletteBlue, paletteGreen, paletteRed);
            lower.Step(x - 2, lookup, paletteBlue, paletteGreen, paletteRed);
        }
        upper.Finish(width);
        lower.Step(width - 2, lookup, paletteBlue, paletteGreen, paletteRed);
        lower.Step(width - 1, lookup, paletteBlue, paletteGreen, paletteRed);
        lower.Finish(width);
        std::swap(rows[0], rows[2]);
    }
    for (; y < height; ++y) {
        TFloydRow row{frame.Row(y), rows[0], rows[1], out + static_cast<size_t>(y) * width};
        for (int x = 0; x < width; ++x) row.Step(x, lookup, paletteBlue, paletteGreen, paletteRed);
        row.Finish(width);
        std::swap(rows[0], rows[1]);
    }
}
}  // namespace

#if FOTELLO_HAVE_AVX2_KERNELS
// Floyd-Steinberg with the three channels of a pixel in one register and the
// cell numbers of a colour taken out by bit extraction, on bands of six rows
// at once, each row two pixels behind the one above: the chain from a pixel to
// its right neighbour is long (a colour, three table loads, an error), and
// six such chains overlap. Same sums, same rounding, same answers as
// MapFloydSteinberg.
class TFloydSteinbergWide {
  public:
    static bool Usable() { return UseAvx2Bmi2Kernels(); }

    FOTELLO_TARGET_AVX2_BMI2 static void Map(const TFrameBitmap& frame,
                                             const std::vector<TPaletteEntry>& palette,
                                             TNearestColour& lookup, uint8_t* out) {
        const int width = frame.Width(), height = frame.Height();
        TBand band{lookup, width};
        band.TakeTables();
        for (size_t i = 0; i < palette.size(); ++i)
            band.Palette[i] = _mm_setr_epi32(palette[i].Blue, palette[i].Green, palette[i].Red, 0);
        // Error sums in sixteenths, four numbers a pixel, with a spare pixel
        // at either end; a band of k rows uses k + 1 of them.
        const size_t rowLength = (static_cast<size_t>(width) + 2) * 4;
        std::vector<int32_t> sums((kRows + 1) * rowLength, 0);
        for (int k = 0; k <= kRows; ++k) band.Sums[k] = sums.data() + k * rowLength + 4;
        int y = 0;
        for (; y + kRows <= height; y += kRows) band.Run<kRows>(frame, y, out);
        band.RunLast<kRows - 1>(frame, y, height - y, out);
    }

  private:
    static constexpr int kRows = 6;

    struct TBand {
        TNearestColour& Lookup;
        int Width;
        __m128i Palette[256] = {};
        int32_t* Sums[kRows + 1] = {};

        // Rows y to y + Rows - 1; the first reads Sums[0], the last writes
        // Sums[Rows], which becomes Sums[0] for the next band.
        template <int Rows>
        FOTELLO_TARGET_AVX2_BMI2 void Run(const TFrameBitmap& frame, int y, uint8_t* out) {
            const uint8_t* pixels[Rows];
            uint8_t* rowOut[Rows];
            __m128i right[Rows];
            for (int k = 0; k < Rows; ++k) {
                pixels[k] = frame.Row(y + k);
                rowOut[k] = out + static_cast<size_t>(y + k) * Width;
                right[k] = _mm_setzero_si128();
                // The places of the row below that the first pixel adds to.
                _mm_storeu_si128(reinterpret_cast<__m128i*>(Sums[k + 1] - 4), _mm_setzero_si128());
                _mm_storeu_si128(reinterpret_cast<__m128i*>(Sums[k + 1]), _mm_setzero_si128());
            }
            // Row k is at pixel t - 2k. All rows are inside the frame from
            // t = 2 (Rows - 1) until the first row reaches its last pixel.
            const auto steps = [&](int t) FOTELLO_TARGET_AVX2_BMI2 {
#pragma GCC unroll 6
                for (int k = 0; k < Rows; ++k) {
                    const int x = t - 2 * k;
                    if (x < 0 || x >= Width) continue;
                    Step(pixels[k], Sums[k], Sums[k + 1], rowOut[k], x, right[k]);
                }
            };
            int t = 0;
            for (; t < std::min(2 * (Rows - 1), Width - 1); ++t) steps(t);
            for (; t < Width - 1; ++t)
#pragma GCC unroll 6
                for (int k = 0; k < Rows; ++k)
                    Step(pixels[k], Sums[k], Sums[k + 1], rowOut[k], t - 2 * k, right[k]);
            for (; t < Width + 2 * (Rows - 1); ++t) steps(t);
            std::swap(Sums[0], Sums[Rows]);
        }

        // The last `rows` (fewer than a band) rows.
        template <int Rows>
        FOTELLO_TARGET_AVX2_BMI2 void RunLast(const TFrameBitmap& frame, int y, int rows,
                                              uint8_t* out) {
            if constexpr (Rows > 0) {
                if (rows == Rows)
                    Run<Rows>(frame, y, out);
                else
                    RunLast<Rows - 1>(frame, y, rows, out);
            }
        }

        FOTELLO_TARGET_AVX2_BMI2 FOTELLO_ALWAYS_INLINE void Step(const uint8_t* pixels,
                                                                 const int32_t* here,
                                                                 int32_t* belowRow, uint8_t* rowOut,
                                                                 int x, __m128i& right) {
            const uint8_t* p = pixels + x * 3;
            uint32_t bytes;
            if (x + 1 < Width) {
                std::memcpy(&bytes, p, 4);  // the fourth byte is the next pixel's
            } else {
                bytes = p[0] | (p[1] << 8) | (p[2] << 16);
            }
            const __m128i pixel =
                _mm_cvtepu8_epi32(_mm_cvtsi32_si128(static_cast<int>(bytes & 0xFFFFFF)));
            const __m128i sum = _mm_add_epi32(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(here + x * 4)), _mm_set1_epi32(8));
            const __m128i value =
                _mm_add_epi32(pixel, _mm_srai_epi32(_mm_add_epi32(sum, right), 4));
            // Saturating packs clamp to 0..255.
            const __m128i packed =
                _mm_packus_epi16(_mm_packus_epi32(value, value), _mm_setzero_si128());
            const uint32_t colour = static_cast<uint32_t>(_mm_cvtsi128_si32(packed)) & 0xFFFFFF;
            const int index = Nearest(colour);
            rowOut[x] = static_cast<uint8_t>(index);
            const __m128i error = _mm_sub_epi32(_mm_cvtepu8_epi32(packed), Palette[index]);
            right = _mm_sub_epi32(_mm_slli_epi32(error, 3), error);
            // 3/16 down left, 5/16 down, and the first share of the place
            // down right: 1/16.
            __m128i* down = reinterpret_cast<__m128i*>(belowRow + x * 4);
            _mm_storeu_si128(down - 1, _mm_add_epi32(_mm_loadu_si128(down - 1),
                                                     _mm_mullo_epi32(error, _mm_set1_epi32(3))));
            _mm_storeu_si128(down, _mm_add_epi32(_mm_loadu_si128(down),
                                                 _mm_mullo_epi32(error, _mm_set1_epi32(5))));
            _mm_storeu_si128(down + 1, error);
        }

        // TNearestColour::Nearest for blue | green << 8 | red << 16, with the
        // tables' addresses at hand (taken again when a table grows).
        FOTELLO_TARGET_AVX2_BMI2 FOTELLO_ALWAYS_INLINE int Nearest(uint32_t colour) {
            int32_t block = Blocks[_pext_u32(colour, 0xF0F0F0)];
            if (block < 0) {
                block = Lookup.BuildBlock(static_cast<int>(_pext_u32(colour, 0xF0F0F0)));
                TakeTables();
            }
            const int32_t cell = block * TNearestColour::kCellsPerBlock +
                                 static_cast<int32_t>(_pext_u32(colour, 0x0C0C0C));
            if (!Filled[cell]) {
                Lookup.FillCell(block, cell, colour & 255, (colour >> 8) & 255, colour >> 16);
                TakeTables();
            }
            return Answers[static_cast<size_t>(cell) * 64 + _pext_u32(colour, 0x030303)];
        }

        void TakeTables() {
            Blocks = Lookup.S_->Blocks.data();
            Filled = Lookup.S_->Filled.data();
            Answers = Lookup.S_->Answers.data();
        }
        const int32_t* Blocks = nullptr;
        const uint8_t* Filled = nullptr;
        const uint8_t* Answers = nullptr;
    };
};
#endif

void MapFloydSteinberg(const TFrameBitmap& frame, const std::vector<TPaletteEntry>& palette,
                       TNearestColour& lookup, uint8_t* out) {
#if FOTELLO_HAVE_AVX2_KERNELS
    if (TFloydSteinbergWide::Usable()) {
        TFloydSteinbergWide::Map(frame, palette, lookup, out);
        return;
    }
#endif
    MapFloydSteinbergPlain(frame, palette, lookup, out);
}
