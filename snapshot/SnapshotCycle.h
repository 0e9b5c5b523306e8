#pragma once

#include "SnapshotHost.h"

// Whether this cycle must write the output file.
bool SaveIsDue(const TCameraChannel& channel, TCycleSender sender);

// The camera's picture settings that follow the light decision (contrast,
// colour, zoom, sharpening), in the snapshot's order; the web stream applies
// them the same way.
void AdjustPicture(const TCameraChannel& channel, TFrameBitmap& frame);

// One snapshot of one channel: grab, resize, adjust, decide on the
// alternative picture, stamp, write when due, show.
void RunSnapshotCycle(TSnapshotContext& context, TCycleSender sender);
