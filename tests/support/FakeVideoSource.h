#pragma once

#include <memory>
#include <optional>

#include "VideoSource.h"

// A video source that hands out a prepared frame; tests change the frame
// through the shared slot.
struct TFakeFrameSlot {
    std::optional<TFrameBitmap> Frame;
    int Opens = 0;
    int LastPosition = -1;
};

class TFakeVideoSource : public IVideoSource {
public:
    explicit TFakeVideoSource(std::shared_ptr<TFakeFrameSlot> slot) : Slot_(std::move(slot)) {}

    bool Open(int position) override {
        ++Slot_->Opens;
        Slot_->LastPosition = position;
        Active_ = true;
        return true;
    }
    void Close() override { Active_ = false; }
    bool IsActive() const override { return Active_; }
    bool GrabFrame(TFrameBitmap& frame) override {
        if (!Active_ || !Slot_->Frame) return false;
        frame = *Slot_->Frame;
        return true;
    }

private:
    std::shared_ptr<TFakeFrameSlot> Slot_;
    bool Active_ = false;
};
