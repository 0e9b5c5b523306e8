/*
 * Keeps picture states newest first in a fixed array, with Depth_ counting the older states behind
 * Slots_[0]. Push shifts states toward the end, dropping the last at kLevels, and Undo shifts them
 * back.
 */
#include "CaptionUndoStack.h"

#include <utility>

void TCaptionUndoStack::Reset(const TFrameBitmap& picture) {
    Slots_[0] = picture;
    Depth_ = 0;
}

void TCaptionUndoStack::Push(const TFrameBitmap& picture) {
    Depth_ = std::min(Depth_ + 1, kLevels);
    for (int i = Depth_; i > 0; --i) Slots_[i] = Slots_[i - 1];
    Slots_[0] = picture;
}

bool TCaptionUndoStack::Undo(TFrameBitmap& working) {
    if (Depth_ == 0) return false;
    for (int i = 0; i < Depth_; ++i) Slots_[i] = Slots_[i + 1];
    working = Slots_[0];
    --Depth_;
    return true;
}
