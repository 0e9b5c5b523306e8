#pragma once

#include "CameraChannel.h"
#include "DateTimeFormat.h"
#include "FrameBitmap.h"

// A grabbed frame through the processing of a snapshot (size, grey, light,
// contrast, colour, zoom, sharpness, stamp), without touching the channel:
// what a live stream shows between snapshots.
void ProcessStreamFrame(const TCameraChannel& channel, TFrameBitmap& frame, const TLocalTime& now);
