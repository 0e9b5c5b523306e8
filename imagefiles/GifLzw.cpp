#include "GifLzw.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {
constexpr int kMaxCodeBits = 12;
constexpr uint32_t kLastCode = 4095;  // the table is full when the next code would be this
// 4096 codes in 32768 slots: fewer collisions on the chain from one index to
// the next than a denser table would have.
constexpr int kHashBits = 15;
constexpr uint32_t kEmpty = 0xFFFFFFFFu;

// Bytes into data sub-blocks of 255 bytes.
class TBlockWriter {
public:
    explicit TBlockWriter(std::vector<uint8_t>& out) : Out_(out) {}

    void Word(uint32_t word) {
        uint8_t* at = Block_ + Length_;
        at[0] = static_cast<uint8_t>(word);
        at[1] = static_cast<uint8_t>(word >> 8);
        at[2] = static_cast<uint8_t>(word >> 16);
        at[3] = static_cast<uint8_t>(word >> 24);
        Length_ += 4;
        if (Length_ >= 255) FlushFull();
    }
    void Byte(uint8_t byte) {
        Block_[Length_++] = byte;
        if (Length_ >= 255) FlushFull();
    }
    void Finish() {
        if (Length_ > 0) {
            Out_.push_back(static_cast<uint8_t>(Length_));
            Out_.insert(Out_.end(), Block_, Block_ + Length_);
        }
        Out_.push_back(0);
    }

private:
    // Writes a block of 255 bytes and keeps the bytes past it.
    void FlushFull() {
        Out_.push_back(255);
        Out_.insert(Out_.end(), Block_, Block_ + 255);
        Length_ -= 255;
        std::memmove(Block_, Block_ + 255, static_cast<size_t>(Length_));
    }

    std::vector<uint8_t>& Out_;
    uint8_t Block_[255 + 4];
    int Length_ = 0;
};

// Codes packed low bit first, handed on 32 bits at a time. Kept apart from
// the block bytes so that its few numbers stay in registers.
class TCodeWriter {
public:
    explicit TCodeWriter(TBlockWriter& blocks) : Blocks_(&blocks) {}

    void Put(uint32_t code, int bits) {
        Pending_ |= static_cast<uint64_t>(code) << PendingBits_;
        PendingBits_ += bits;
        if (PendingBits_ < 32) return;
        Blocks_->Word(static_cast<uint32_t>(Pending_));
        Pending_ >>= 32;
        PendingBits_ -= 32;
    }

    void Finish() {
        for (; PendingBits_ > 0; PendingBits_ -= 8, Pending_ >>= 8) Blocks_->Byte(static_cast<uint8_t>(Pending_));
        Blocks_->Finish();
    }

private:
    TBlockWriter* Blocks_;
    uint64_t Pending_ = 0;
    int PendingBits_ = 0;
};

// The strings met so far, as (prefix code, next index) -> code, in an open
// hash table: each slot holds the 20-bit key above the 12-bit code.
class TDictionary {
public:
    TDictionary() { std::fill(Slots_, Slots_ + (1 << kHashBits), kEmpty); }
    // Empties the slots filled since the last time: far fewer than all.
    void Clear() {
        for (int i = 0; i < Used_; ++i) Slots_[UsedSlots_[i]] = kEmpty;
        Used_ = 0;
    }

    // The code of (prefix, index), or -1 with `slot` where it would go.
    int Find(uint32_t key, uint32_t& slot) const {
        slot = (key * 2654435761u) >> (32 - kHashBits);
        for (;;) {
            const uint32_t s = Slots_[slot];
            if (s == kEmpty) return -1;
            if ((s >> kMaxCodeBits) == key) return static_cast<int>(s & kLastCode);
            slot = (slot + 1) & ((1u << kHashBits) - 1);
        }
    }
    void Insert(uint32_t slot, uint32_t key, uint32_t code) {
        Slots_[slot] = (key << kMaxCodeBits) | code;
        UsedSlots_[Used_++] = static_cast<uint16_t>(slot);
    }

private:
    uint32_t Slots_[1 << kHashBits];
    uint16_t UsedSlots_[kLastCode + 1];
    int Used_ = 0;
};

// One table per thread: a fresh one would cost its pages again for every
// image.
TDictionary& ThreadDictionary() {
    thread_local std::unique_ptr<TDictionary> dictionary = std::make_unique<TDictionary>();
    return *dictionary;
}
}  // namespace

void AppendGifImageData(const uint8_t* indices, size_t count, int bitsPerPixel, std::vector<uint8_t>& out) {
    const int minimumCodeSize = std::max(2, bitsPerPixel);
    out.push_back(static_cast<uint8_t>(minimumCodeSize));
    const uint32_t clearCode = 1u << minimumCodeSize, endCode = clearCode + 1;
    TBlockWriter blocks(out);
    TCodeWriter writer(blocks);
    TDictionary* dictionary = &ThreadDictionary();
    dictionary->Clear();  // what an image cut short by an exception left
    int codeBits = minimumCodeSize + 1;
    uint32_t nextCode = endCode + 1;
    writer.Put(clearCode, codeBits);
    if (count == 0) {
        writer.Put(endCode, codeBits);
        writer.Finish();
        return;
    }
    uint32_t prefix = indices[0];
    for (size_t i = 1; i < count; ++i) {
        const uint32_t index = indices[i];
        const uint32_t key = (prefix << 8) | index;
        uint32_t slot;
        const int found = dictionary->Find(key, slot);
        if (found >= 0) {
            prefix = static_cast<uint32_t>(found);
            continue;
        }
        writer.Put(prefix, codeBits);
        if (nextCode < kLastCode) {
            // A reader adds each code one step later than the writer, so the
            // width grows once the code just added needs the wider width.
            dictionary->Insert(slot, key, nextCode);
            if (nextCode == (1u << codeBits) && codeBits < kMaxCodeBits) ++codeBits;
            ++nextCode;
        } else {
            writer.Put(clearCode, codeBits);
            dictionary->Clear();
            codeBits = minimumCodeSize + 1;
            nextCode = endCode + 1;
        }
        prefix = index;
    }
    writer.Put(prefix, codeBits);
    writer.Put(endCode, codeBits);
    writer.Finish();
}
