#include "Dither.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "Avx2Support.h"

namespace {
// A place no colour of the cube is near: its distance, shifted to make room
// for the index, still fits an int, and it is never kept in a list.
constexpr int32_t kFar = 1000;
// Past this many list numbers a cell shares its parent's list: a palette
// whose entries are all nearly equally far from much of the cube cannot make
// the lists grow without bound.
constexpr size_t kListBudget = size_t{1} << 22;
// Tables up to this size are kept for the next frame.
constexpr size_t kKeptBytes = size_t{8} << 20;

// Marks in `possible` the entries of `list` that can be nearest somewhere in
// the box [b0, b0 + span] x [g0, g0 + span] x [r0, r0 + span], by two tests
// that never drop such an entry. Let i be the entry whose farthest distance
// to the box is least. An entry whose nearest distance to the box is above
// that is farther than i everywhere in it. And as the difference of the
// squared distances to j and to i is linear in the colour, its least value
// over the box, at a corner, tells whether j is nearer than i anywhere (or as
// near, where j comes first and wins the tie).
FOTELLO_ALWAYS_INLINE void MarkPossible(const int32_t* list, int b0, int g0, int r0, int span, int32_t* possible) {
    const int count = list[0];
    const int32_t* blueGreen = list + 1;
    const int32_t* red = blueGreen + count;
    const int32_t* index = red + count;
    const int b1 = b0 + span, g1 = g0 + span, r1 = r0 + span;
    int32_t near[256];
    int best = std::numeric_limits<int>::max();  // farthest distance * 256 + place
    for (int k = 0; k < count; ++k) {
        const int b = blueGreen[k] & 0xFFFF, g = blueGreen[k] >> 16, r = red[k];
        const int fb = std::max(b - b0, b1 - b), fg = std::max(g - g0, g1 - g), fr = std::max(r - r0, r1 - r);
        best = std::min(best, ((fb * fb + fg * fg + fr * fr) << 8) | k);
        const int nb = std::max(0, std::max(b0 - b, b - b1)), ng = std::max(0, std::max(g0 - g, g - g1)),
                  nr = std::max(0, std::max(r0 - r, r - r1));
        near[k] = nb * nb + ng * ng + nr * nr;
    }
    const int limit = best >> 8, i = best & 255;
    const int bi = blueGreen[i] & 0xFFFF, gi = blueGreen[i] >> 16, ri = red[i], indexI = index[i];
    const int squareI = bi * bi + gi * gi + ri * ri;
    for (int k = 0; k < count; ++k) {
        const int b = blueGreen[k] & 0xFFFF, g = blueGreen[k] >> 16, r = red[k];
        // d_j - d_i = |j|^2 - |i|^2 - 2 c.(j - i), least at the corner
        // farthest along j - i.
        const int cb = 2 * (b - bi), cg = 2 * (g - gi), cr = 2 * (r - ri);
        const int least = b * b + g * g + r * r - squareI - std::max(cb * b0, cb * b1) - std::max(cg * g0, cg * g1) -
                          std::max(cr * r0, cr * r1);
        possible[k] = (near[k] <= limit) & ((least < 0) | ((least == 0) & (index[k] <= indexI)));
    }
}

void MarkPossiblePlain(const int32_t* list, int b0, int g0, int r0, int span, int32_t* possible) {
    MarkPossible(list, b0, g0, r0, span, possible);
}

// The place in a block's answers of the colour (b, g, r).
inline int AnswerPlace(int b, int g, int r) { return ((r & 15) << 8) | ((g & 15) << 4) | (b & 15); }

// The nearest entry of `list` (the least distance * 256 + index: the lowest
// index of a tie) for each of the 64 colours of the 4-wide cell at
// (b0, g0, r0), into the block's `answers`.
void CellAnswersPlain(const int32_t* list, int b0, int g0, int r0, uint8_t* answers) {
    const int count = list[0];
    const int32_t* blueGreen = list + 1;
    const int32_t* red = blueGreen + count;
    const int32_t* index = red + count;
    for (int q = 0; q < 64; ++q) {
        const int b = b0 + (q & 3), g = g0 + ((q >> 2) & 3), r = r0 + (q >> 4);
        int32_t best = std::numeric_limits<int32_t>::max();
        for (int k = 0; k < count; ++k) {
            const int db = b - (blueGreen[k] & 0xFFFF), dg = g - (blueGreen[k] >> 16), dr = r - red[k];
            best = std::min(best, ((db * db + dg * dg + dr * dr) << 8) | index[k]);
        }
        answers[AnswerPlace(b, g, r)] = static_cast<uint8_t>(best & 255);
    }
}

#if FOTELLO_HAVE_AVX2_KERNELS
FOTELLO_TARGET_AVX2 void MarkPossibleAvx2(const int32_t* list, int b0, int g0, int r0, int span, int32_t* possible) {
    MarkPossible(list, b0, g0, r0, span, possible);
}

// CellAnswersPlain with eight registers of eight colours: lane l holds blue
// b0 + l % 4 and green g0 + l / 4 (+ 2 in the odd registers), register q red
// r0 + q / 2.
FOTELLO_TARGET_AVX2 void CellAnswersAvx2(const int32_t* list, int b0, int g0, int r0, uint8_t* answers) {
    const int count = list[0];
    const int32_t* blueGreen = list + 1;
    const int32_t* red = blueGreen + count;
    const int32_t* index = red + count;
    // Blue and green as 16-bit halves, red in the low half: one multiply-add
    // each gives db^2 + dg^2 and dr^2.
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 1 << 16, 1 + (1 << 16), 2 + (1 << 16), 3 + (1 << 16));
    const __m256i cellBlueGreen[2] = {_mm256_add_epi32(_mm256_set1_epi32(b0 | (g0 << 16)), lanes),
                                      _mm256_add_epi32(_mm256_set1_epi32(b0 | ((g0 + 2) << 16)), lanes)};
    __m256i best[8];
    for (__m256i& b : best) b = _mm256_set1_epi32(std::numeric_limits<int32_t>::max());
    for (int k = 0; k < count; ++k) {
        const __m256i entryBlueGreen = _mm256_set1_epi32(blueGreen[k]);
        const __m256i entryIndex = _mm256_set1_epi32(index[k]);
        __m256i blueGreenSquares[2];
        for (int h = 0; h < 2; ++h) {
            const __m256i d = _mm256_sub_epi16(cellBlueGreen[h], entryBlueGreen);
            blueGreenSquares[h] = _mm256_madd_epi16(d, d);
        }
        for (int q = 0; q < 8; ++q) {
            const int dr = r0 + q / 2 - red[k];
            const __m256i distance = _mm256_add_epi32(blueGreenSquares[q & 1], _mm256_set1_epi32(dr * dr));
            best[q] = _mm256_min_epi32(best[q], _mm256_or_si256(_mm256_slli_epi32(distance, 8), entryIndex));
        }
    }
    // The low byte of each lane: four blues of one green, then of the next.
    const __m256i lowBytes = _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 4, 8,
                                              12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    for (int q = 0; q < 8; ++q) {
        const __m256i bytes = _mm256_shuffle_epi8(best[q], lowBytes);
        const uint32_t low = static_cast<uint32_t>(_mm256_cvtsi256_si32(bytes));
        const uint32_t high = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm256_extracti128_si256(bytes, 1)));
        const int g = g0 + 2 * (q & 1), r = r0 + q / 2;
        std::memcpy(answers + AnswerPlace(b0, g, r), &low, 4);
        std::memcpy(answers + AnswerPlace(b0, g + 1, r), &high, 4);
    }
}
#endif
}  // namespace

std::unique_ptr<TNearestColour::TStorage>& TNearestColour::Spare() {
    thread_local std::unique_ptr<TStorage> spare;
    return spare;
}

TNearestColour::TNearestColour(const std::vector<TPaletteEntry>& palette) : Avx2_(UseAvx2Kernels()) {
    if (palette.empty() || palette.size() > 256)
        throw std::invalid_argument("a palette holds 1 to 256 colours");
    S_ = Spare() ? std::move(Spare()) : std::make_unique<TStorage>();
    S_->Blocks.assign(4096, -1);
    S_->BlockLists.clear();
    S_->Middle.clear();
    S_->Filled.clear();
    // The whole palette is the first list. A repeated colour never wins over
    // its first place, so it is left out.
    std::vector<int> kept;
    uint32_t seen[512];  // colours met, in an open hash table (more places than colours)
    std::fill(seen, seen + 512, ~0u);
    for (int i = 0; i < static_cast<int>(palette.size()); ++i) {
        const uint32_t colour = palette[i].Blue | (palette[i].Green << 8) | (palette[i].Red << 16);
        uint32_t slot = (colour * 2654435761u) >> 23;
        while (seen[slot] != ~0u && seen[slot] != colour) slot = (slot + 1) & 511;
        if (seen[slot] == colour) continue;
        seen[slot] = colour;
        kept.push_back(i);
    }
    const int count = static_cast<int>(kept.size()), padded = (count + 7) & ~7;
    std::vector<int32_t>& lists = S_->Lists;
    lists.assign(1 + 3 * static_cast<size_t>(padded), 0);
    lists[0] = padded;
    for (int k = 0; k < padded; ++k) {
        const TPaletteEntry c = k < count ? palette[kept[k]] : TPaletteEntry{};
        lists[1 + k] = k < count ? c.Blue | (c.Green << 16) : kFar | (kFar << 16);
        lists[1 + padded + k] = k < count ? c.Red : kFar;
        lists[1 + 2 * padded + k] = k < count ? kept[k] : 255;
    }
}

TNearestColour::~TNearestColour() {
    // The tables of an unusual frame (colours all over the cube) are let go.
    const size_t bytes = (S_->Lists.capacity() + S_->Middle.capacity()) * 4 + S_->Answers.capacity() + S_->Filled.capacity();
    if (!Spare() && bytes < kKeptBytes) Spare() = std::move(S_);
}

int32_t TNearestColour::KeepPossible(int32_t from, int b0, int g0, int r0, int span) {
    if (S_->Lists.size() > kListBudget) return from;
    int32_t possible[256];
    const int32_t* list = S_->Lists.data() + from;
#if FOTELLO_HAVE_AVX2_KERNELS
    if (Avx2_)
        MarkPossibleAvx2(list, b0, g0, r0, span, possible);
    else
        MarkPossiblePlain(list, b0, g0, r0, span, possible);
#else
    MarkPossiblePlain(list, b0, g0, r0, span, possible);
#endif
    const int count = list[0];
    int keep[256];
    int kept = 0;
    for (int k = 0; k < count; ++k) {
        keep[kept] = k;
        kept += possible[k];
    }
    const int padded = (kept + 7) & ~7;
    const int32_t start = static_cast<int32_t>(S_->Lists.size());
    S_->Lists.resize(S_->Lists.size() + 1 + 3 * static_cast<size_t>(padded));
    list = S_->Lists.data() + from;  // the resize may have moved it
    int32_t* out = S_->Lists.data() + start;
    out[0] = padded;
    for (int k = 0; k < padded; ++k) {
        const bool real = k < kept;
        out[1 + k] = real ? list[1 + keep[k]] : kFar | (kFar << 16);
        out[1 + padded + k] = real ? list[1 + count + keep[k]] : kFar;
        out[1 + 2 * padded + k] = real ? list[1 + 2 * count + keep[k]] : 255;
    }
    return start;
}

int32_t TNearestColour::BuildBlock(int coarse) {
    TStorage& s = *S_;
    const int32_t block = static_cast<int32_t>(s.BlockLists.size());
    s.BlockLists.push_back(KeepPossible(0, (coarse & 15) << 4, ((coarse >> 4) & 15) << 4, (coarse >> 8) << 4, 15));
    s.Middle.resize(s.Middle.size() + kMiddlePerBlock, -1);
    s.Filled.resize(s.Filled.size() + kCellsPerBlock, 0);
    // Answers are read only once filled: the table is not cleared between
    // frames, only grown.
    const size_t answers = s.BlockLists.size() * kColoursPerBlock;
    if (s.Answers.size() < answers) s.Answers.resize(answers);
    s.Blocks[coarse] = block;
    return block;
}

void TNearestColour::FillCell(int32_t block, int32_t cell, int blue, int green, int red) {
    // A cell lies inside its parent, so an entry that can be nearest in the
    // cell is on the parent's list.
    TStorage& s = *S_;
    int32_t* middles = s.Middle.data() + static_cast<size_t>(block) * kMiddlePerBlock;
    int32_t& middle = middles[cell - block * kCellsPerBlock];
    if (middle < 0) {
        int32_t& octant = middles[64 + ((((red >> 3) & 1) << 2) | (((green >> 3) & 1) << 1) | ((blue >> 3) & 1))];
        if (octant < 0) octant = KeepPossible(s.BlockLists[block], blue & ~7, green & ~7, red & ~7, 7);
        middle = KeepPossible(octant, blue & ~3, green & ~3, red & ~3, 3);
    }
    const int32_t* list = s.Lists.data() + middle;
    uint8_t* answers = s.Answers.data() + static_cast<size_t>(block) * kColoursPerBlock;
#if FOTELLO_HAVE_AVX2_KERNELS
    if (Avx2_)
        CellAnswersAvx2(list, blue & ~3, green & ~3, red & ~3, answers);
    else
#endif
        CellAnswersPlain(list, blue & ~3, green & ~3, red & ~3, answers);
    s.Filled[cell] = 1;
}

namespace {
struct TTap {
    int Dx, Dy, Weight;
};

// Error diffusion filters: the taps to the right of the current pixel and on
// the rows below, with the divisor of their weights.
struct TFloydSteinberg {
    static constexpr int Divisor = 16, Rows = 2;
    static constexpr TTap Taps[] = {{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}};
};
struct TStucki {
    static constexpr int Divisor = 42, Rows = 3;
    static constexpr TTap Taps[] = {{1, 0, 8},  {2, 0, 4},  {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4},
                                    {2, 1, 2},  {-2, 2, 1}, {-1, 2, 2}, {0, 2, 4},  {1, 2, 2}, {2, 2, 1}};
};
struct TSierra {
    static constexpr int Divisor = 32, Rows = 3;
    static constexpr TTap Taps[] = {{1, 0, 5},  {2, 0, 3},  {-2, 1, 2}, {-1, 1, 4}, {0, 1, 5},
                                    {1, 1, 4},  {2, 1, 2},  {-1, 2, 2}, {0, 2, 3},  {1, 2, 2}};
};
struct TJarvisJudiceNinke {
    static constexpr int Divisor = 48, Rows = 3;
    static constexpr TTap Taps[] = {{1, 0, 7},  {2, 0, 5},  {-2, 1, 3}, {-1, 1, 5}, {0, 1, 7}, {1, 1, 5},
                                    {2, 1, 3},  {-2, 2, 1}, {-1, 2, 3}, {0, 2, 5},  {1, 2, 3}, {2, 2, 1}};
};
struct TStevensonArce {
    static constexpr int Divisor = 200, Rows = 4;
    static constexpr TTap Taps[] = {{2, 0, 32},  {-3, 1, 12}, {-1, 1, 26}, {1, 1, 30}, {3, 1, 16},
                                    {-2, 2, 12}, {0, 2, 26},  {2, 2, 12},  {-3, 3, 5}, {-1, 3, 12},
                                    {1, 3, 12},  {3, 3, 5}};
};
struct TBurkes {
    static constexpr int Divisor = 32, Rows = 2;
    static constexpr TTap Taps[] = {{1, 0, 8},  {2, 0, 4},  {-2, 1, 2}, {-1, 1, 4},
                                    {0, 1, 8},  {1, 1, 4},  {2, 1, 2}};
};

constexpr int kMargin = 3;  // widest reach of a tap to either side

// The error share a pixel receives: the weighted sum divided by the filter's
// divisor, rounded (a shift where the divisor is a power of two).
template <int Divisor>
inline int Spread(int sum) {
    if constexpr ((Divisor & (Divisor - 1)) == 0) {
        return (sum + Divisor / 2) >> std::countr_zero(static_cast<unsigned>(Divisor));
    } else {
        return sum >= 0 ? (sum + Divisor / 2) / Divisor : -((-sum + Divisor / 2) / Divisor);
    }
}

inline int ClampByte(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

void MapNearest(const TFrameBitmap& frame, TNearestColour& lookup, uint8_t* out) {
    for (int y = 0; y < frame.Height(); ++y) {
        const uint8_t* p = frame.Row(y);
        for (int x = 0; x < frame.Width(); ++x, p += 3) *out++ = static_cast<uint8_t>(lookup.Nearest(p[0], p[1], p[2]));
    }
}

// One row of Floyd-Steinberg as MapDiffused<TFloydSteinberg> computes it:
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
        const int eb = b - paletteBlue[index], eg = g - paletteGreen[index], er = r - paletteRed[index];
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

void MapFloydSteinberg(const TFrameBitmap& frame, const std::vector<TPaletteEntry>& palette,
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
        TFloydRow lower{frame.Row(y + 1), rows[1], rows[2], out + static_cast<size_t>(y + 1) * width};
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

    FOTELLO_TARGET_AVX2_BMI2 static void Map(const TFrameBitmap& frame, const std::vector<TPaletteEntry>& palette,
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
        FOTELLO_TARGET_AVX2_BMI2 void RunLast(const TFrameBitmap& frame, int y, int rows, uint8_t* out) {
            if constexpr (Rows > 0) {
                if (rows == Rows)
                    Run<Rows>(frame, y, out);
                else
                    RunLast<Rows - 1>(frame, y, rows, out);
            }
        }

        FOTELLO_TARGET_AVX2_BMI2 FOTELLO_ALWAYS_INLINE void Step(const uint8_t* pixels, const int32_t* here,
                                                                 int32_t* belowRow, uint8_t* rowOut, int x,
                                                                 __m128i& right) {
            const uint8_t* p = pixels + x * 3;
            uint32_t bytes;
            if (x + 1 < Width) {
                std::memcpy(&bytes, p, 4);  // the fourth byte is the next pixel's
            } else {
                bytes = p[0] | (p[1] << 8) | (p[2] << 16);
            }
            const __m128i pixel = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(static_cast<int>(bytes & 0xFFFFFF)));
            const __m128i sum = _mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(here + x * 4)),
                                              _mm_set1_epi32(8));
            const __m128i value = _mm_add_epi32(pixel, _mm_srai_epi32(_mm_add_epi32(sum, right), 4));
            // Saturating packs clamp to 0..255.
            const __m128i packed = _mm_packus_epi16(_mm_packus_epi32(value, value), _mm_setzero_si128());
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
            _mm_storeu_si128(down, _mm_add_epi32(_mm_loadu_si128(down), _mm_mullo_epi32(error, _mm_set1_epi32(5))));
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
            const int32_t cell = block * TNearestColour::kCellsPerBlock + static_cast<int32_t>(_pext_u32(colour, 0x0C0C0C));
            if (!Filled[cell]) {
                Lookup.FillCell(block, cell, colour & 255, (colour >> 8) & 255, colour >> 16);
                TakeTables();
            }
            return Answers[static_cast<size_t>(block) * TNearestColour::kColoursPerBlock + _pext_u32(colour, 0x0F0F0F)];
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

namespace {
template <class Filter>
void MapDiffused(const TFrameBitmap& frame, const std::vector<TPaletteEntry>& palette,
                 TNearestColour& lookup, uint8_t* out) {
    const int width = frame.Width();
    const int rowLength = (width + 2 * kMargin) * 3;
    // Local copies of the palette, which the compiler knows no error write touches.
    uint8_t paletteBlue[256] = {}, paletteGreen[256] = {}, paletteRed[256] = {};
    for (size_t i = 0; i < palette.size(); ++i) {
        paletteBlue[i] = palette[i].Blue;
        paletteGreen[i] = palette[i].Green;
        paletteRed[i] = palette[i].Red;
    }
    // Weighted error sums for the current row and the rows below it, in a ring.
    std::vector<int> sums(static_cast<size_t>(rowLength) * Filter::Rows, 0);
    std::vector<int> indexRow(static_cast<size_t>(width));
    int* const rowIndices = indexRow.data();
    for (int y = 0; y < frame.Height(); ++y) {
        int* rows[Filter::Rows];
        for (int r = 0; r < Filter::Rows; ++r)
            rows[r] = sums.data() + static_cast<size_t>((y + r) % Filter::Rows) * rowLength + kMargin * 3;
        const uint8_t* p = frame.Row(y);
        int* here = rows[0];
        for (int x = 0; x < width; ++x, p += 3, here += 3) {
            const int b = ClampByte(p[0] + Spread<Filter::Divisor>(here[0]));
            const int g = ClampByte(p[1] + Spread<Filter::Divisor>(here[1]));
            const int r = ClampByte(p[2] + Spread<Filter::Divisor>(here[2]));
            const int index = lookup.Nearest(b, g, r);
            const int eb = b - paletteBlue[index];
            const int eg = g - paletteGreen[index];
            const int er = r - paletteRed[index];
            for (const TTap& tap : Filter::Taps) {
                int* target = rows[tap.Dy] + (x + tap.Dx) * 3;
                target[0] += eb * tap.Weight;
                target[1] += eg * tap.Weight;
                target[2] += er * tap.Weight;
            }
            rowIndices[x] = index;
        }
        // Written last: a byte store could be any of the values above.
        for (int x = 0; x < width; ++x) *out++ = static_cast<uint8_t>(rowIndices[x]);
        // The row just finished becomes the ring's new last row: clear it.
        std::fill(rows[0] - kMargin * 3, rows[0] - kMargin * 3 + rowLength, 0);
    }
}
}  // namespace

std::vector<uint8_t> MapToPalette(const TFrameBitmap& frame, const std::vector<TPaletteEntry>& palette,
                                  TDitherMode mode) {
    if (frame.PixelFormat() != 24) throw std::invalid_argument("palette mapping needs a 24-bit frame");
    TNearestColour lookup(palette);
    std::vector<uint8_t> indices(static_cast<size_t>(frame.Width()) * std::max(frame.Height(), 0));
    if (indices.empty()) return indices;
    uint8_t* out = indices.data();
    switch (mode) {
        case TDitherMode::Nearest: MapNearest(frame, lookup, out); break;
        case TDitherMode::FloydSteinberg:
#if FOTELLO_HAVE_AVX2_KERNELS
            if (TFloydSteinbergWide::Usable()) {
                TFloydSteinbergWide::Map(frame, palette, lookup, out);
                break;
            }
#endif
            MapFloydSteinberg(frame, palette, lookup, out);
            break;
        case TDitherMode::Stucki: MapDiffused<TStucki>(frame, palette, lookup, out); break;
        case TDitherMode::Sierra: MapDiffused<TSierra>(frame, palette, lookup, out); break;
        case TDitherMode::JaJuNi: MapDiffused<TJarvisJudiceNinke>(frame, palette, lookup, out); break;
        case TDitherMode::SteveArche: MapDiffused<TStevensonArce>(frame, palette, lookup, out); break;
        case TDitherMode::Burkes: MapDiffused<TBurkes>(frame, palette, lookup, out); break;
    }
    return indices;
}
