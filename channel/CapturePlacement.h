#pragma once

#include "CameraChannel.h"

struct TPlacement {
    int Width, Height, ViewLeft, ViewTop;
};

// Where camera `index` places a picture of the given capture size.
TPlacement PlacementFor(int index, TCaptureSize size);

// Recomputes both channels from their capture sizes: capture width and
// height, view offsets, and the stamp back in the bottom-left corner.
void SetSize(TCameraChannel& camera1, TCameraChannel& camera2);
