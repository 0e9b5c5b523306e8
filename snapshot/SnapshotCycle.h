#pragma once

#include "SnapshotHost.h"

// Whether this cycle must write the output file.
bool SaveIsDue(const TCameraChannel& channel, TCycleSender sender);

// One snapshot of one channel: grab, resize, adjust, decide on the
// alternative picture, stamp, write when due, show.
void RunSnapshotCycle(TSnapshotContext& context, TCycleSender sender);
