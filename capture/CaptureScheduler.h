#pragma once

#include <functional>
#include <string>

#include "CameraChannel.h"
#include "GeneralSettings.h"

// The capture tick, once a second while timed capture runs: at a countdown of
// 0 it asks for a timed save and runs the cycle, then reloads the countdown
// from the interval; then it counts down. Returns the countdown text.
std::string CaptureTick(TCameraChannel& channel, const TGeneralSettings& general,
                        const std::function<void()>& runCycle);

// "9 sec.", or "100 mSec" while the fast update saves on every frame.
std::string CountdownText(const TCameraChannel& channel, const TGeneralSettings& general);

// "12 seconds." beside "Time to next snapshot:" once a source is chosen.
std::string SecondsText(int countdown);

// The interval label: the usual caption, or the red frame-period wording when
// the interval is 0.
struct TIntervalLabel {
    std::string Text;
    bool Red;
};
TIntervalLabel IntervalLabel(int interval, int framePeriod);

// Arrow step of the frame period box: 1 below 100, 10 below 1000, else 100.
int FramePeriodStep(int framePeriod);

// Arrow step of the light threshold box: 1 below 100, else 10.
int LightThresholdStep(int threshold);

// The text shown when timed capture or a snapshot has no output file name.
std::string MissingFileNameMessage(bool configurePageShown);

inline constexpr const char* kWindowCaption = "Fotello v 4.7a";
inline constexpr const char* kRunningWindowCaption = "Fotello v 4.7a [Running]";
// Short: they stand in the countdown box beside the Snapshot page's buttons;
// the reason is shown under the preview.
inline constexpr const char* kNoPictureCountdown = "no picture";
inline constexpr const char* kLostCameraCountdown = "camera lost";
inline constexpr const char* kStartCapture = "Start Capture";
inline constexpr const char* kStopCapture = "Stop Capture";
