#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "FrameBitmap.h"

// Finds the palette entry nearest to a colour (squared RGB distance, the
// lowest index winning a tie): exactly the entry a search of the whole palette
// finds. The colour cube is cut into cells 16, 8 and 4 wide; each keeps the short
// list of entries that can be nearest somewhere inside it, made from its
// parent's list the first time the cell is met. The answers are kept in a
// table of every colour, filled 64 colours (a 4-wide cell) at a time from the
// 4-wide cell's list, so that a colour costs a few loads and no search.
class TNearestColour {
  public:
    explicit TNearestColour(const std::vector<TPaletteEntry>& palette);
    ~TNearestColour();
    TNearestColour(const TNearestColour&) = delete;
    TNearestColour& operator=(const TNearestColour&) = delete;

    int Nearest(int blue, int green, int red) {
        const int coarse = ((red >> 4) << 8) | ((green >> 4) << 4) | (blue >> 4);
        int32_t block = S_->Blocks[coarse];
        if (block < 0) block = BuildBlock(coarse);
        const int32_t cell =
            block * kCellsPerBlock +
            ((((red >> 2) & 3) << 4) | (((green >> 2) & 3) << 2) | ((blue >> 2) & 3));
        if (!S_->Filled[cell]) FillCell(block, cell, blue, green, red);
        // A cell's 64 answers lie together, in the order of its colours.
        return S_->Answers[static_cast<size_t>(cell) * 64 +
                           (((red & 3) << 4) | ((green & 3) << 2) | (blue & 3))];
    }

  private:
    friend class TFloydSteinbergWide;

    // A 16-wide block holds 8 cells 8 wide and 64 cells 4 wide; its lists
    // are those of the 4-wide cells, then of the 8-wide ones.
    static constexpr int kMiddlePerBlock = 64 + 8, kCellsPerBlock = 64, kColoursPerBlock = 4096;

    int32_t BuildBlock(int coarse);
    void FillCell(int32_t block, int32_t cell, int blue, int green, int red);
    // Appends the entries of the list at `from` that can be nearest somewhere
    // in the box of `span` + 1 levels from (b0, g0, r0); returns its offset.
    int32_t KeepPossible(int32_t from, int b0, int g0, int r0, int span);

    struct TStorage {
        std::vector<int32_t> Blocks;      // per 16-wide cell: its number in order met, -1 until met
        std::vector<int32_t> BlockLists;  // per block: its list
        std::vector<int32_t>
            Middle;  // per 4- and 8-wide cell of a block met: its list, -1 until met
        std::vector<uint8_t> Filled;   // per 4-wide cell of a block met: whether Answers holds it
        std::vector<uint8_t> Answers;  // per block: the entry of each of its colours, once filled
        // Lists of entries, eight at a time in registers: the count rounded
        // up to eight, then that many (blue, green) pairs of 16-bit numbers,
        // reds and indices; the spare places hold a colour far outside the
        // cube. The first list is the whole palette.
        std::vector<int32_t> Lists;
    };
    // Kept from one frame to the next (per thread): fresh pages for a
    // megabyte of tables cost more than filling them.
    static std::unique_ptr<TStorage>& Spare();
    std::unique_ptr<TStorage> S_;
    bool Avx2_ = false;
};
