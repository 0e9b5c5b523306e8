#pragma once

#include <array>

#include "FrameBitmap.h"

// The caption editor's picture history: the newest state (after the last
// load or Fix) and up to four older ones, so Undo can take back the last
// four fixes.
class TCaptionUndoStack {
public:
    static constexpr int kLevels = 4;

    // A freshly loaded picture: the newest state, nothing to undo.
    void Reset(const TFrameBitmap& picture);
    // The picture after a Fix becomes the newest state; beyond four levels
    // the oldest state is dropped.
    void Push(const TFrameBitmap& picture);
    // Steps back one Fix and gives the state to show; false when there is
    // nothing to undo.
    bool Undo(TFrameBitmap& working);

    int Depth() const { return Depth_; }
    const TFrameBitmap& Newest() const { return Slots_[0]; }

private:
    std::array<TFrameBitmap, kLevels + 1> Slots_;  // newest first
    int Depth_ = 0;
};
