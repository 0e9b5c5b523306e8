#include "NearestColour.h"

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
FOTELLO_ALWAYS_INLINE void MarkPossible(const int32_t* list, int b0, int g0, int r0, int span,
                                        int32_t* possible) {
    const int count = list[0];
    const int32_t* blueGreen = list + 1;
    const int32_t* red = blueGreen + count;
    const int32_t* index = red + count;
    const int b1 = b0 + span, g1 = g0 + span, r1 = r0 + span;
    int32_t near[256];
    int best = std::numeric_limits<int>::max();  // farthest distance * 256 + place
    for (int k = 0; k < count; ++k) {
        const int b = blueGreen[k] & 0xFFFF, g = blueGreen[k] >> 16, r = red[k];
        const int fb = std::max(b - b0, b1 - b), fg = std::max(g - g0, g1 - g),
                  fr = std::max(r - r0, r1 - r);
        best = std::min(best, ((fb * fb + fg * fg + fr * fr) << 8) | k);
        const int nb = std::max(0, std::max(b0 - b, b - b1)),
                  ng = std::max(0, std::max(g0 - g, g - g1)),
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
        const int least = b * b + g * g + r * r - squareI - std::max(cb * b0, cb * b1) -
                          std::max(cg * g0, cg * g1) - std::max(cr * r0, cr * r1);
        possible[k] = (near[k] <= limit) & ((least < 0) | ((least == 0) & (index[k] <= indexI)));
    }
}

void MarkPossiblePlain(const int32_t* list, int b0, int g0, int r0, int span, int32_t* possible) {
    MarkPossible(list, b0, g0, r0, span, possible);
}

// The place in a block's answers of the colour (b, g, r): the 64 colours of
// a 4-wide cell are one cache line, so that the many colours of a noisy
// picture that fall in one cell cost one line.
inline int AnswerPlace(int b, int g, int r) {
    return ((((r >> 2) & 3) << 4 | ((g >> 2) & 3) << 2 | ((b >> 2) & 3)) << 6) | ((r & 3) << 4) |
           ((g & 3) << 2) | (b & 3);
}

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
            const int db = b - (blueGreen[k] & 0xFFFF), dg = g - (blueGreen[k] >> 16),
                      dr = r - red[k];
            best = std::min(best, ((db * db + dg * dg + dr * dr) << 8) | index[k]);
        }
        answers[AnswerPlace(b, g, r)] = static_cast<uint8_t>(best & 255);
    }
}

#if FOTELLO_HAVE_AVX2_KERNELS
FOTELLO_TARGET_AVX2 void MarkPossibleAvx2(const int32_t* list, int b0, int g0, int r0, int span,
                                          int32_t* possible) {
    MarkPossible(list, b0, g0, r0, span, possible);
}

// CellAnswersPlain with eight registers of eight colours: lane l holds blue
// b0 + l % 4 and green g0 + l / 4 (+ 2 in the odd registers), register q red
// r0 + q / 2.
FOTELLO_TARGET_AVX2 void CellAnswersAvx2(const int32_t* list, int b0, int g0, int r0,
                                         uint8_t* answers) {
    const int count = list[0];
    const int32_t* blueGreen = list + 1;
    const int32_t* red = blueGreen + count;
    const int32_t* index = red + count;
    // Blue and green as 16-bit halves, red in the low half: one multiply-add
    // each gives db^2 + dg^2 and dr^2.
    const __m256i lanes =
        _mm256_setr_epi32(0, 1, 2, 3, 1 << 16, 1 + (1 << 16), 2 + (1 << 16), 3 + (1 << 16));
    const __m256i cellBlueGreen[2] = {
        _mm256_add_epi32(_mm256_set1_epi32(b0 | (g0 << 16)), lanes),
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
            const __m256i distance =
                _mm256_add_epi32(blueGreenSquares[q & 1], _mm256_set1_epi32(dr * dr));
            best[q] = _mm256_min_epi32(best[q],
                                       _mm256_or_si256(_mm256_slli_epi32(distance, 8), entryIndex));
        }
    }
    // The low byte of each lane: four blues of one green, then of the next.
    const __m256i lowBytes =
        _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 4, 8, 12,
                         -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    for (int q = 0; q < 8; ++q) {
        const __m256i bytes = _mm256_shuffle_epi8(best[q], lowBytes);
        const uint32_t low = static_cast<uint32_t>(_mm256_cvtsi256_si32(bytes));
        const uint32_t high =
            static_cast<uint32_t>(_mm_cvtsi128_si32(_mm256_extracti128_si256(bytes, 1)));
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

TNearestColour::TNearestColour(const std::vector<TPaletteEntry>& palette)
    : Avx2_(UseAvx2Kernels()) {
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
    const size_t bytes = (S_->Lists.capacity() + S_->Middle.capacity()) * 4 +
                         S_->Answers.capacity() + S_->Filled.capacity();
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
    s.BlockLists.push_back(
        KeepPossible(0, (coarse & 15) << 4, ((coarse >> 4) & 15) << 4, (coarse >> 8) << 4, 15));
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
        int32_t& octant =
            middles[64 + ((((red >> 3) & 1) << 2) | (((green >> 3) & 1) << 1) | ((blue >> 3) & 1))];
        if (octant < 0)
            octant = KeepPossible(s.BlockLists[block], blue & ~7, green & ~7, red & ~7, 7);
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
