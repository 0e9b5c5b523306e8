/*
 * Turns a camera channel's countdown and the general settings into the once-a-second capture step
 * and the texts, captions and arrow steps the snapshot controls show; only CaptureTick changes the
 * channel, the rest just read their arguments.
 */
#include "CaptureScheduler.h"

std::string CaptureTick(TCameraChannel& c, const TGeneralSettings& general,
                        const std::function<void()>& runCycle) {
    // The save flag is set before runCycle so the cycle treats it as a timed save; the reload and
    // the decrement below happen in the same call, so with Interval 10 the countdown goes 10 → 9
    // and the box reads "9 sec." right after the capture.
    if (c.SnapshotCountdown == 0) {
        c.TimedSavePending = true;
        runCycle();
        c.SnapshotCountdown = c.Interval;
    }
    // With Interval 0 the reload gives 0 and max(0, -1) keeps it at 0, so the cycle runs on every
    // tick.
    c.SnapshotCountdown = std::max(0, c.SnapshotCountdown - 1);
    return CountdownText(c, general);
}

std::string CountdownText(const TCameraChannel& c, const TGeneralSettings& general) {
    // The countdown stays at 0 in that case, so the frame period is shown instead.
    if (general.FastUpdate && c.Interval == 0)
        return std::to_string(general.FramePeriod) + " mSec";
    return std::to_string(c.SnapshotCountdown) + " sec.";
}

std::string SecondsText(int countdown) { return std::to_string(countdown) + " seconds."; }

TIntervalLabel IntervalLabel(int interval, int framePeriod) {
    if (interval != 0) return {"Interval between snapshots (seconds)", false};
    return {"Interval between snapshots is " + std::to_string(framePeriod) + " milliseconds", true};
}

int FramePeriodStep(int framePeriod) {
    // Negative periods fall through to a step of 100.
    if (framePeriod >= 0 && framePeriod <= 99) return 1;
    if (framePeriod >= 100 && framePeriod <= 999) return 10;
    return 100;
}

int LightThresholdStep(int threshold) { return threshold < 100 ? 1 : 10; }

std::string MissingFileNameMessage(bool configurePageShown) {
    return configurePageShown
               ? "Select a filename for the captured image."
               : "Click the \"Configure Tab\" and select a filename for the captured image.";
}
