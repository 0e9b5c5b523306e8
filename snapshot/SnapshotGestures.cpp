/*
 * Turns press, move and release on a channel's Snapshot picture into changes of the stamp position
 * and the light-sampling line, reaching the rest of the window only through TGestureHost. The
 * press stores the drag offset that a later left drag subtracts, so the stamp keeps its grab point
 * under the pointer.
 */
#include "SnapshotGestures.h"

#include "OverlayStamp.h"

void SnapshotPointerPressed(TCameraChannel& c, TGestureHost& host, int x, int y,
                            bool rightButton) {
    c.OverlayDragX = x - c.OverlayX;
    c.OverlayDragY = y - c.OverlayY;
    if (rightButton) {
        host.MoveMarker(c.DarkLineY);
        host.ShowMarker(!host.MarkerShown());
    }
}

void SnapshotPointerMoved(TCameraChannel& c, TGestureHost& host, int x, int y,
                          const TPointerState& held, int pictureHeight) {
    if (held.Left) {
        c.OverlayX = x - c.OverlayDragX;
        c.OverlayY = y - c.OverlayDragY;
        host.RunCycle();
    }
    if (held.Right && (held.Alt || held.Shift)) {
        const bool fastUpdate = host.FastUpdate();
        // Fast update is off while the marker moves, then put back to whatever it was before.
        host.SetFastUpdate(false);
        if (c.CaptureSize == TCaptureSize::Size320x240) y += 20;
        if (10 < y && y < pictureHeight - 10) host.MoveMarker(y);
        c.DarkLineY = y;
        host.ShowMarker(true);
        host.SetFastUpdate(fastUpdate);
    }
}

void SnapshotPointerReleased(TCameraChannel& c, TGestureHost& host, bool leftButton, bool ctrl) {
    if (leftButton && ctrl && StampWanted(c)) host.ResetStamps();
    c.ClickShotPending = true;
    host.RunCycle();
}
