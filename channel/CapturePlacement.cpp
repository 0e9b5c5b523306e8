/*
 * Derives picture size, view offset and stamp position from a channel's capture size. At 352 x 288
 * both cameras are placed alike; at 320 x 240 each camera uses its own offsets.
 */
#include "CapturePlacement.h"

#include "CameraConstants.h"

TPlacement PlacementFor(int index, TCaptureSize size) {
    if (size == TCaptureSize::Size352x288) return {352, 288, 2, 0};
    const TCameraConstants& camera = CameraConstants(index);
    return {320, 240, camera.ViewLeft320, camera.ViewTop320};
}

namespace {
void Place(TCameraChannel& channel, int index) {
    const TPlacement p = PlacementFor(index, channel.CaptureSize);
    channel.CaptureWidth = p.Width;
    channel.CaptureHeight = p.Height;
    channel.ViewLeft = p.ViewLeft;
    channel.ViewTop = p.ViewTop;
    channel.OverlayX = 3;
    // The stamp goes back 16 rows above the bottom: row 272 for a height of 288, row 224 for 240.
    channel.OverlayY = p.Height - 16;
}
}  // namespace

void SetSize(TCameraChannel& camera1, TCameraChannel& camera2) {
    Place(camera1, 0);
    Place(camera2, 1);
}
