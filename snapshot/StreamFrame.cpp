/*
 * Runs a grabbed frame through the snapshot's steps in fixed order: resize, optional grey, light
 * from DarkLineY, AdjustPicture, then the stamp.
 */
#include "StreamFrame.h"

#include "FrameGeometry.h"
#include "OverlayStamp.h"
#include "PixelAdjust.h"
#include "SnapshotCycle.h"

void ProcessStreamFrame(const TCameraChannel& c, TFrameBitmap& frame, const TLocalTime& now) {
    ImgResize(frame, c.CaptureWidth, c.CaptureHeight);
    if (c.Mono) ConvertBitmapToGrayscale2(frame);
    BrightChange(frame, c.Brightness, c.DarkLineY);
    AdjustPicture(c, frame);
    if (StampWanted(c))
        DrawStamp(frame, ComposeStamp(c, now, SystemDateTimeLocale()), c.OverlayX, c.OverlayY);
}
