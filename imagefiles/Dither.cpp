#include "Dither.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

#include "FloydSteinberg.h"

namespace {
struct TTap {
    int Dx, Dy, Weight;
};

// Error diffusion filters: the taps to the right of the current pixel and on
// the rows below, with the divisor of their weights. Floyd-Steinberg (7, 3, 5
// and 1 sixteenths) has a loop of its own.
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
        case TDitherMode::FloydSteinberg: MapFloydSteinberg(frame, palette, lookup, out); break;
        case TDitherMode::Stucki: MapDiffused<TStucki>(frame, palette, lookup, out); break;
        case TDitherMode::Sierra: MapDiffused<TSierra>(frame, palette, lookup, out); break;
        case TDitherMode::JaJuNi: MapDiffused<TJarvisJudiceNinke>(frame, palette, lookup, out); break;
        case TDitherMode::SteveArche: MapDiffused<TStevensonArce>(frame, palette, lookup, out); break;
        case TDitherMode::Burkes: MapDiffused<TBurkes>(frame, palette, lookup, out); break;
    }
    return indices;
}
