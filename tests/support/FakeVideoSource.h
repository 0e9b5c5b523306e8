#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "VideoSource.h"

// A video source that hands out a prepared frame; tests change the frame
// through the shared slot.
struct TFakeFrameSlot {
    std::optional<TFrameBitmap> Frame;
    int Opens = 0;
    int LastPosition = -1;
    std::string Problem;  // what ProblemText says
    bool Lost = false;    // what IsLost says while the source is active
    std::function<void()> ProblemChanged;
    std::vector<TSourceDefinition> Sources;
    // Sets the problem and tells the listener, as a source does.
    void SetProblem(std::string problem) {
        Problem = std::move(problem);
        if (ProblemChanged) ProblemChanged();
    }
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
    bool IsLost() const override { return Active_ && Slot_->Lost; }
    std::string ProblemText() const override { return Slot_->Problem; }
    void SetProblemListener(std::function<void()> changed) override {
        Slot_->ProblemChanged = std::move(changed);
    }
    void SetSources(std::vector<TSourceDefinition> sources) override {
        Slot_->Sources = std::move(sources);
    }

private:
    std::shared_ptr<TFakeFrameSlot> Slot_;
    bool Active_ = false;
};
