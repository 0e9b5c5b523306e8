#pragma once

#include "SnapshotHost.h"

// Dark/light state with hysteresis: dark strictly below threshold x 100,
// light again strictly above (threshold + hysteresis) x 100.
void UpdateDarkState(TCameraChannel& channel, int hysteresis);

// Whether `hour` lies in the window from `from` (inclusive) to `to`
// (exclusive), passing midnight when from > to. Equal hours make an empty
// window on both cameras.
bool HourInAlternativeWindow(int hour, int from, int to);

// Updates AltHoursActive (and clears IsDark while the hours rule is chosen).
void UpdateAlternativeHours(TCameraChannel& channel, int hour);

// Whether the alternative picture replaces the snapshot now.
bool AlternativeApplies(const TCameraChannel& channel);

// The alternative path of the cycle: writes the alternative picture over the
// output file once per alternative period (archiving the last live frame
// first when asked) and shows it. Errors are reported to the view and leave
// AltActive clear so that the next cycle tries again.
void RunAlternativePath(TSnapshotContext& context);

// The same for a lost source: the alternative picture stands in for the
// camera until its first new frame, the last picture on show archived first
// when asked (when there is one).
void RunLostAlternativePath(TSnapshotContext& context);

// Ends the alternative period when live pictures are saved again.
void EndAlternativePeriod(TCameraChannel& channel);

// The status texts.
inline constexpr const char* kAlternativeUnavailable = "Alternative unavailable";
