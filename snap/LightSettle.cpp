/*
 * Measures frame brightness and waits for it to stop changing. WaitForSettledLight feeds each new
 * frame's level into TLightSettle until its last kFrames levels agree or the time runs out.
 */
#include "LightSettle.h"

#include <algorithm>

double FrameLightLevel(const TFrameBitmap& frame) {
    // Samples every fourth pixel of every fourth row, giving a level from 0 to 255.
    if (frame.IsEmpty() || frame.PixelFormat() != 24) return 0;
    uint64_t sum = 0, samples = 0;
    for (int y = 0; y < frame.Height(); y += 4) {
        const uint8_t* row = frame.Row(y);
        for (int x = 0; x < frame.Width(); x += 4) {
            const uint8_t* p = row + 3 * x;  // blue, green, red
            sum += p[0] + p[1] + p[2];
            samples += 3;
        }
    }
    return samples ? static_cast<double>(sum) / static_cast<double>(samples) : 0;
}

bool TLightSettle::Add(double level) {
    Last_.push_back(level);
    if (Last_.size() > kFrames) Last_.pop_front();
    return Settled();
}

bool TLightSettle::Settled() const {
    if (Last_.size() < kFrames) return false;
    const auto [low, high] = std::minmax_element(Last_.begin(), Last_.end());
    // Settled means a spread under 2% of the brightest level, and never under 0.2. With high 100,
    // a low of 98.5 counts as settled.
    return *high - *low < 0.02 * std::max(*high, 10.0);
}

TSettleOutcome WaitForSettledLight(TFrameBitmap& frame, double seconds, const TSettleSource& source) {
    TLightSettle light;
    TSettleOutcome outcome;
    outcome.Frames = 1;
    light.Add(FrameLightLevel(frame));
    TFrameBitmap next;
    while (source.SecondsWaited() < seconds) {
        if (!source.NextFrame(next)) {
            if (!source.Wait()) break;
            continue;
        }
        // After the swap, frame holds the newest image.
        std::swap(frame, next);
        ++outcome.Frames;
        if (light.Add(FrameLightLevel(frame))) {
            outcome.Settled = true;
            break;
        }
    }
    return outcome;
}
