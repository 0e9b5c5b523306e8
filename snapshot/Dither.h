#pragma once

#include <cstdint>
#include <vector>

#include "FrameBitmap.h"

// How pixels are mapped to a palette: to the nearest colour alone, or to the
// nearest colour with the error diffused to the neighbours by one of the
// classic filters (rows scanned top to bottom, left to right).
enum class TDitherMode { Nearest, FloydSteinberg, Stucki, Sierra, JaJuNi, SteveArche, Burkes };

// Finds the palette entry nearest to a colour (squared RGB distance, the
// lowest index winning a tie): exactly the entry a search of the whole palette
// finds. The colour cube is cut into cells 16, 8 and 4 wide; each cell keeps
// the short list of entries that can be nearest somewhere inside it, made from
// its parent's list the first time the cell is met. Most 4-wide cells keep a
// handful of entries, which are searched exactly; a cell of one entry is the
// answer at once.
class TNearestColour {
public:
    explicit TNearestColour(const std::vector<TPaletteEntry>& palette);
    int Nearest(int blue, int green, int red) {
        // Colours met before are remembered in a small table.
        const uint32_t key = static_cast<uint32_t>(blue | (green << 8) | (red << 16));
        const uint32_t slot = (key * 2654435761u) >> (32 - kMemoryBits);
        if ((Memory_[slot] >> 8) == key) return static_cast<int>(Memory_[slot] & 255);
        const int index = Find(blue, green, red);
        Memory_[slot] = (uint64_t{key} << 8) | static_cast<uint64_t>(index);
        return index;
    }

private:
    int Find(int blue, int green, int red) {
        const int coarse = ((red >> 4) << 8) | ((green >> 4) << 4) | (blue >> 4);
        int32_t block = Blocks_[coarse];
        if (block < 0) block = BuildBlock(coarse);
        const int fine = (((red >> 2) & 3) << 4) | (((green >> 2) & 3) << 2) | ((blue >> 2) & 3);
        int32_t entry = Cells_[block + fine];
        if (entry < 0) entry = BuildCell(block, blue & ~3, green & ~3, red & ~3);
        if (entry < kListBase) return entry;
        return Search(Lists_.data() + (entry - kListBase), blue, green, red);
    }

    static constexpr int kMemoryBits = 12;
    // A 4-wide cell holds its single entry (0 to 255), or kListBase plus the
    // offset of its list in Lists_, or -1 until it is first met.
    static constexpr int32_t kListBase = 256;
    // Per 16-wide cell met: its 64 cells, then its eight 8-wide cells'
    // offsets into Candidates_ (-1 until met), then its own offset there.
    static constexpr int kBlockSize = 64 + 8 + 1;

    int32_t BuildBlock(int coarse);
    int32_t BuildCell(int32_t block, int b0, int g0, int r0);
    int32_t AddCandidates(const uint8_t* from, int count, int b0, int g0, int r0, int span);
    int Search(const int32_t* list, int blue, int green, int red) const;

    std::vector<int> Blue_, Green_, Red_;
    std::vector<int32_t> Blocks_;     // per 16-wide cell: offset into Cells_, -1 until met
    std::vector<int32_t> Cells_;
    std::vector<uint8_t> Candidates_;  // per list: count - 1, then indices in rising order
    // Per 4-wide cell list, for a search of eight entries at a time: the
    // count rounded up to eight, then that many (blue, green) pairs of 16-bit
    // numbers, (red, 0) pairs and indices; the spare places hold a colour
    // far outside the cube.
    std::vector<int32_t> Lists_;
    // Colours (24 bits) above the entry found for them; an empty slot holds
    // a key no colour has.
    std::vector<uint64_t> Memory_;
    bool Avx2_ = false;
};

// Maps every pixel of a 24-bit frame to an index into `palette` (1 to 256
// entries); returns Width x Height indices, rows top first.
std::vector<uint8_t> MapToPalette(const TFrameBitmap& frame, const std::vector<TPaletteEntry>& palette,
                                  TDitherMode mode);
