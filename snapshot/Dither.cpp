#include "Dither.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <stdexcept>

#include "Avx2Support.h"

namespace {

// Squared distance from v to the interval [low, high], and to its far end.
int NearSquare(int v, int low, int high) {
    const int d = std::max(0, std::max(low - v, v - high));
    return d * d;
}
int FarSquare(int v, int low, int high) {
    const int d = std::max(v - low, high - v);
    return d * d;
}
}  // namespace

TNearestColour::TNearestColour(const std::vector<TPaletteEntry>& palette)
    : Blocks_(4096, -1), Memory_(size_t{1} << kMemoryBits, ~uint64_t{0}), Avx2_(UseAvx2Kernels()) {
    if (palette.empty() || palette.size() > 256)
        throw std::invalid_argument("a palette holds 1 to 256 colours");
    for (const TPaletteEntry& c : palette) {
        Blue_.push_back(c.Blue);
        Green_.push_back(c.Green);
        Red_.push_back(c.Red);
    }
    Cells_.reserve(kBlockSize * 256);
    Candidates_.reserve(65536);
    Lists_.reserve(65536);
}

namespace {
// The entries of `candidates` that can be nearest to some point of the box
// [b0, b0 + span] x [g0, g0 + span] x [r0, r0 + span]: those whose nearest
// distance to the box is within the smallest farthest distance of any entry.
// Every entry that ties for nearest anywhere in the box stays in, in the
// order given. Returns how many were written to `out`.
template <class TIndices>
int KeepPossible(const TIndices& candidates, int count, const std::vector<int>& blue, const std::vector<int>& green,
                 const std::vector<int>& red, int b0, int g0, int r0, int span, uint8_t* out) {
    const int b1 = b0 + span, g1 = g0 + span, r1 = r0 + span;
    int near[256];
    int limit = std::numeric_limits<int>::max();
    for (int k = 0; k < count; ++k) {
        const int i = candidates[k];
        const int b = blue[i], g = green[i], r = red[i];
        limit = std::min(limit, FarSquare(b, b0, b1) + FarSquare(g, g0, g1) + FarSquare(r, r0, r1));
        near[k] = NearSquare(b, b0, b1) + NearSquare(g, g0, g1) + NearSquare(r, r0, r1);
    }
    int kept = 0;
    for (int k = 0; k < count; ++k) {
        out[kept] = static_cast<uint8_t>(candidates[k]);
        kept += near[k] <= limit;
    }
    return kept;
}

struct TAllIndices {
    int operator[](int k) const { return k; }
};

// A place no colour of the cube is near: its distance, shifted to make room
// for the index, still fits an int.
constexpr int32_t kFar = 1000;

#if FOTELLO_HAVE_AVX2_KERNELS
// The smallest of distance * 256 + index over a list, eight at a time.
FOTELLO_TARGET_AVX2 int SearchAvx2(const int32_t* list, int blue, int green, int red) {
    const int count = list[0];
    const int32_t* blueGreen = list + 1;
    const int32_t* redZero = blueGreen + count;
    const int32_t* index = redZero + count;
    const __m256i pixelBlueGreen = _mm256_set1_epi32(blue | (green << 16));
    const __m256i pixelRed = _mm256_set1_epi32(red);
    __m256i best = _mm256_set1_epi32(std::numeric_limits<int32_t>::max());
    for (int k = 0; k < count; k += 8) {
        const __m256i bg = _mm256_sub_epi16(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(blueGreen + k)), pixelBlueGreen);
        const __m256i r = _mm256_sub_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(redZero + k)),
                                           pixelRed);
        const __m256i distance = _mm256_add_epi32(_mm256_madd_epi16(bg, bg), _mm256_madd_epi16(r, r));
        const __m256i key = _mm256_or_si256(_mm256_slli_epi32(distance, 8),
                                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(index + k)));
        best = _mm256_min_epi32(best, key);
    }
    __m128i m = _mm_min_epi32(_mm256_castsi256_si128(best), _mm256_extracti128_si256(best, 1));
    m = _mm_min_epi32(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(1, 0, 3, 2)));
    m = _mm_min_epi32(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(m) & 255;
}
#endif
}  // namespace

int32_t TNearestColour::AddCandidates(const uint8_t* from, int count, int b0, int g0, int r0, int span) {
    uint8_t kept[256];
    const int n = from ? KeepPossible(from, count, Blue_, Green_, Red_, b0, g0, r0, span, kept)
                       : KeepPossible(TAllIndices{}, count, Blue_, Green_, Red_, b0, g0, r0, span, kept);
    const int32_t start = static_cast<int32_t>(Candidates_.size());
    Candidates_.push_back(static_cast<uint8_t>(n - 1));
    Candidates_.insert(Candidates_.end(), kept, kept + n);
    return start;
}

int32_t TNearestColour::BuildBlock(int coarse) {
    const int32_t block = static_cast<int32_t>(Cells_.size());
    Cells_.resize(Cells_.size() + kBlockSize, -1);
    Cells_[block + 72] = AddCandidates(nullptr, static_cast<int>(Blue_.size()), (coarse & 15) << 4,
                                       ((coarse >> 4) & 15) << 4, (coarse >> 8) << 4, 15);
    Blocks_[coarse] = block;
    return block;
}

int32_t TNearestColour::BuildCell(int32_t block, int b0, int g0, int r0) {
    // A cell lies inside its parent, so an entry that can be nearest in the
    // cell is on the parent's list.
    const int middle = (((r0 >> 3) & 1) << 2) | (((g0 >> 3) & 1) << 1) | ((b0 >> 3) & 1);
    if (Cells_[block + 64 + middle] < 0) {
        const uint8_t* parent = Candidates_.data() + Cells_[block + 72];
        const int32_t list = AddCandidates(parent + 1, parent[0] + 1, b0 & ~7, g0 & ~7, r0 & ~7, 7);
        Cells_[block + 64 + middle] = list;
    }
    const uint8_t* parent = Candidates_.data() + Cells_[block + 64 + middle];
    uint8_t kept[256];
    const int count = KeepPossible(parent + 1, parent[0] + 1, Blue_, Green_, Red_, b0, g0, r0, 3, kept);
    int32_t entry = kept[0];
    if (count > 1) {
        entry = kListBase + static_cast<int32_t>(Lists_.size());
        const int padded = (count + 7) & ~7;
        Lists_.push_back(padded);
        for (int k = 0; k < padded; ++k)
            Lists_.push_back(k < count ? Blue_[kept[k]] | (Green_[kept[k]] << 16) : kFar | (kFar << 16));
        for (int k = 0; k < padded; ++k) Lists_.push_back(k < count ? Red_[kept[k]] : kFar);
        for (int k = 0; k < padded; ++k) Lists_.push_back(k < count ? kept[k] : 255);
    }
    Cells_[block + ((((r0 >> 2) & 3) << 4) | (((g0 >> 2) & 3) << 2) | ((b0 >> 2) & 3))] = entry;
    return entry;
}

// The entry of least distance * 256 + index: the nearest, the lowest index
// of a tie.
int TNearestColour::Search(const int32_t* list, int blue, int green, int red) const {
#if FOTELLO_HAVE_AVX2_KERNELS
    if (Avx2_) return SearchAvx2(list, blue, green, red);
#endif
    const int count = list[0];
    const int32_t* blueGreen = list + 1;
    const int32_t* redZero = blueGreen + count;
    const int32_t* index = redZero + count;
    int32_t best = std::numeric_limits<int32_t>::max();
    for (int k = 0; k < count; ++k) {
        const int db = (blueGreen[k] & 0xFFFF) - blue, dg = (blueGreen[k] >> 16) - green, dr = redZero[k] - red;
        best = std::min(best, ((db * db + dg * dg + dr * dr) << 8) | index[k]);
    }
    return best & 255;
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
    int lastKey = -1, lastIndex = 0;
    for (int y = 0; y < frame.Height(); ++y) {
        const uint8_t* p = frame.Row(y);
        for (int x = 0; x < frame.Width(); ++x, p += 3) {
            const int key = p[0] | (p[1] << 8) | (p[2] << 16);
            if (key != lastKey) {
                lastIndex = lookup.Nearest(p[0], p[1], p[2]);
                lastKey = key;
            }
            *out++ = static_cast<uint8_t>(lastIndex);
        }
    }
}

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
        case TDitherMode::FloydSteinberg: MapDiffused<TFloydSteinberg>(frame, palette, lookup, out); break;
        case TDitherMode::Stucki: MapDiffused<TStucki>(frame, palette, lookup, out); break;
        case TDitherMode::Sierra: MapDiffused<TSierra>(frame, palette, lookup, out); break;
        case TDitherMode::JaJuNi: MapDiffused<TJarvisJudiceNinke>(frame, palette, lookup, out); break;
        case TDitherMode::SteveArche: MapDiffused<TStevensonArce>(frame, palette, lookup, out); break;
        case TDitherMode::Burkes: MapDiffused<TBurkes>(frame, palette, lookup, out); break;
    }
    return indices;
}
