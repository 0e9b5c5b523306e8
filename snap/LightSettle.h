#pragma once

#include <cstdint>
#include <deque>
#include <functional>

#include "FrameBitmap.h"

// A camera's first frames after it opens are dark or washed out while its
// automatic exposure finds the light. fotello-snap's first snapshot from a
// device waits until the light level settles.

// The mean brightness of a 24-bit frame, 0..255 (every fourth pixel of every
// fourth row: the light of the whole picture, not of one line).
double FrameLightLevel(const TFrameBitmap& frame);

// The light level of consecutive frames: settled once the last five differ
// by less than 2% of their level (in near darkness, by less than 0.2).
class TLightSettle {
public:
    static constexpr int kFrames = 5;

    // Adds the next frame's level; true once settled.
    bool Add(double level);
    bool Settled() const;

private:
    std::deque<double> Last_;
};

// What one wait did.
struct TSettleOutcome {
    bool Settled = false;
    int Frames = 0;  // frames looked at, the first one included
};

// Where the frames come from: a new frame in `frame` (false while none has
// come since the last), and a short wait that keeps the source running
// (false when the run is stopped).
struct TSettleSource {
    std::function<bool(TFrameBitmap& frame)> NextFrame;
    std::function<bool()> Wait;
    std::function<double()> SecondsWaited;
};

// Takes new frames after `frame` (the first one) until their light settles
// or `seconds` have passed; `frame` ends as the newest frame taken.
TSettleOutcome WaitForSettledLight(TFrameBitmap& frame, double seconds, const TSettleSource& source);
