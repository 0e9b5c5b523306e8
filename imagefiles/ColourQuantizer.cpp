#include "ColourQuantizer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "Avx2Support.h"

namespace {
constexpr int kDepth = 6;

struct TNode {
    std::array<int32_t, 8> Child{};  // 0: none (the root is never a child)
    uint64_t Blue = 0, Green = 0, Red = 0;
    uint64_t Count = 0;
    bool Leaf = false;
};

// The bin of each colour at 6 bits per channel, -1 where none: one table per
// thread, emptied after each frame, as fresh pages for a megabyte cost more
// than the counting.
std::vector<int32_t>& BinSlots() {
    thread_local std::vector<int32_t> slots(size_t{1} << 18, -1);
    return slots;
}

// The sums of the pixels of one colour at 6 bits per channel.
struct TBin {
    uint64_t Blue = 0, Green = 0, Red = 0, Count = 0;
};

// A new bin for `key`, its place in `slot`.
int32_t NewBin(int key, std::vector<int32_t>& slot, std::vector<TBin>& bins, std::vector<int>& keys) {
    bins.emplace_back();
    keys.push_back(key);
    return slot[key] = static_cast<int32_t>(bins.size() - 1);
}

void Count(const TFrameBitmap& frame, std::vector<int32_t>& slot, std::vector<TBin>& bins, std::vector<int>& keys) {
    for (int y = 0; y < frame.Height(); ++y) {
        const uint8_t* p = frame.Row(y);
        for (int x = 0; x < frame.Width(); ++x, p += 3) {
            const int key = ((p[2] >> 2) << 12) | ((p[1] >> 2) << 6) | (p[0] >> 2);
            int32_t s = slot[key];
            if (s < 0) s = NewBin(key, slot, bins, keys);
            TBin& bin = bins[s];
            bin.Blue += p[0];
            bin.Green += p[1];
            bin.Red += p[2];
            ++bin.Count;
        }
    }
}

#if FOTELLO_HAVE_AVX2_KERNELS
// Count with the key taken out of the pixel's bytes at once and the four sums
// of a bin added in one register.
FOTELLO_TARGET_AVX2_BMI2 void CountWide(const TFrameBitmap& frame, std::vector<int32_t>& slot,
                                        std::vector<TBin>& bins, std::vector<int>& keys) {
    static_assert(sizeof(TBin) == 32);
    const int width = frame.Width();
    for (int y = 0; y < frame.Height(); ++y) {
        const uint8_t* p = frame.Row(y);
        for (int x = 0; x < width; ++x, p += 3) {
            uint32_t bytes;
            if (x + 1 < width) {
                std::memcpy(&bytes, p, 4);  // the fourth byte is the next pixel's
            } else {
                bytes = p[0] | (p[1] << 8) | (p[2] << 16);
            }
            const int key = static_cast<int>(_pext_u32(bytes, 0xFCFCFC));
            int32_t s = slot[key];
            if (s < 0) s = NewBin(key, slot, bins, keys);
            const __m256i add = _mm256_cvtepu8_epi64(_mm_cvtsi32_si128(static_cast<int>((bytes & 0xFFFFFF) | (1u << 24))));
            __m256i* bin = reinterpret_cast<__m256i*>(&bins[s]);
            _mm256_storeu_si256(bin, _mm256_add_epi64(_mm256_loadu_si256(bin), add));
        }
    }
}
#endif

class TOctree {
public:
    TOctree() {
        Nodes_.reserve(4096);
        Nodes_.emplace_back();
        ByLevel_[0].push_back(0);
    }

    // Counts the frame's colours at 6 bits per channel in a table first, then
    // adds each colour met to the tree once with its sums.
    void Add(const TFrameBitmap& frame) {
        std::vector<int32_t>& slot = BinSlots();
        std::vector<TBin> bins;
        std::vector<int> keys;
        // The table is left empty for the next frame, whatever happens.
        struct TEmptier {
            std::vector<int32_t>& Slot;
            const std::vector<int>& Keys;
            ~TEmptier() {
                for (int key : Keys) Slot[key] = -1;
            }
        } emptier{slot, keys};
        bins.reserve(4096);
        keys.reserve(4096);
#if FOTELLO_HAVE_AVX2_KERNELS
        if (UseAvx2Bmi2Kernels())
            CountWide(frame, slot, bins, keys);
        else
#endif
            Count(frame, slot, bins, keys);
        for (const TBin& bin : bins) {
            TNode& leaf = Nodes_[LeafFor(static_cast<int>(bin.Blue / bin.Count), static_cast<int>(bin.Green / bin.Count),
                                         static_cast<int>(bin.Red / bin.Count))];
            leaf.Blue += bin.Blue;
            leaf.Green += bin.Green;
            leaf.Red += bin.Red;
            leaf.Count += bin.Count;
        }
    }

    std::vector<TPaletteEntry> Reduce(int maxColours) {
        // Each internal node's pixel count, bottom-up, then fold nodes of the
        // deepest level, rarest first, until the leaves fit. A level is
        // folded whole before its parents are considered.
        for (int level = kDepth - 1; level >= 0 && Leaves_ > maxColours; --level) {
            std::vector<int32_t>& nodes = ByLevel_[level];
            for (int32_t n : nodes) {
                uint64_t count = 0;
                for (int32_t c : Nodes_[n].Child)
                    if (c) count += Nodes_[c].Count;
                Nodes_[n].Count = count;
            }
            std::stable_sort(nodes.begin(), nodes.end(), [this](int32_t a, int32_t b) {
                return Nodes_[a].Count < Nodes_[b].Count;
            });
            // Fold the rarest nodes whose folding does not take the count
            // below the target; then, if still too many, merge the rarest
            // leaves of the rarest remaining node two at a time, which lands
            // on the target exactly.
            std::vector<bool> folded(nodes.size(), false);
            for (size_t i = 0; i < nodes.size() && Leaves_ > maxColours; ++i)
                if (Children(nodes[i]) - 1 <= Leaves_ - maxColours) {
                    Fold(nodes[i]);
                    folded[i] = true;
                }
            for (size_t i = 0; i < nodes.size() && Leaves_ > maxColours; ++i) {
                if (folded[i]) continue;
                while (Leaves_ > maxColours && Children(nodes[i]) > 1) MergeRarestPair(nodes[i]);
                if (Leaves_ > maxColours) Fold(nodes[i]);
            }
        }
        std::vector<TPaletteEntry> palette;
        Collect(0, palette);
        return palette;
    }

private:
    int32_t LeafFor(int b, int g, int r) {
        int32_t node = 0;
        for (int level = 0; level < kDepth; ++level) {
            const int shift = 7 - level;
            const int index = (((r >> shift) & 1) << 2) | (((g >> shift) & 1) << 1) | ((b >> shift) & 1);
            int32_t child = Nodes_[node].Child[index];
            if (!child) {
                child = static_cast<int32_t>(Nodes_.size());
                Nodes_.emplace_back();
                Nodes_[node].Child[index] = child;
                if (level + 1 == kDepth) {
                    Nodes_[child].Leaf = true;
                    ++Leaves_;
                } else {
                    ByLevel_[level + 1].push_back(child);
                }
            }
            node = child;
        }
        return node;
    }

    int Children(int32_t n) const {
        int children = 0;
        for (int32_t c : Nodes_[n].Child) children += c != 0;
        return children;
    }

    // Merges the two rarest leaves under `n` into one.
    void MergeRarestPair(int32_t n) {
        int first = -1, second = -1;
        for (int i = 0; i < 8; ++i) {
            const int32_t c = Nodes_[n].Child[i];
            if (!c) continue;
            if (first < 0 || Nodes_[c].Count < Nodes_[Nodes_[n].Child[first]].Count) {
                second = first;
                first = i;
            } else if (second < 0 || Nodes_[c].Count < Nodes_[Nodes_[n].Child[second]].Count) {
                second = i;
            }
        }
        TNode& keep = Nodes_[Nodes_[n].Child[second]];
        const TNode& gone = Nodes_[Nodes_[n].Child[first]];
        keep.Blue += gone.Blue;
        keep.Green += gone.Green;
        keep.Red += gone.Red;
        keep.Count += gone.Count;
        Nodes_[n].Child[first] = 0;
        --Leaves_;
    }

    void Fold(int32_t n) {
        TNode& node = Nodes_[n];
        int children = 0;
        for (int32_t& c : node.Child) {
            if (!c) continue;
            node.Blue += Nodes_[c].Blue;
            node.Green += Nodes_[c].Green;
            node.Red += Nodes_[c].Red;
            ++children;
            c = 0;
        }
        node.Leaf = true;
        Leaves_ -= children - 1;
    }

    void Collect(int32_t n, std::vector<TPaletteEntry>& palette) const {
        const TNode& node = Nodes_[n];
        if (node.Leaf) {
            if (node.Count == 0) return;
            const uint64_t half = node.Count / 2;
            palette.push_back({static_cast<uint8_t>((node.Blue + half) / node.Count),
                               static_cast<uint8_t>((node.Green + half) / node.Count),
                               static_cast<uint8_t>((node.Red + half) / node.Count)});
            return;
        }
        for (int32_t c : node.Child)
            if (c) Collect(c, palette);
    }

    std::vector<TNode> Nodes_;
    std::array<std::vector<int32_t>, kDepth> ByLevel_;  // internal nodes by level
    int Leaves_ = 0;
};
}  // namespace

std::vector<TPaletteEntry> OctreePalette(const TFrameBitmap& frame, int maxColours) {
    if (frame.PixelFormat() != 24) throw std::invalid_argument("octree palette needs a 24-bit frame");
    if (maxColours < 1 || frame.IsEmpty()) return {};
    TOctree tree;
    tree.Add(frame);
    return tree.Reduce(maxColours);
}
