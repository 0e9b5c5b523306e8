#pragma once

#include <functional>

#include "CameraChannel.h"

// Pointer gestures on a channel's Snapshot picture, in picture coordinates.
// The host supplies what the gestures do to the rest of the window.
struct TGestureHost {
    std::function<void()> RunCycle;         // the channel's cycle, main window as sender
    std::function<void()> ResetStamps;      // SetSize for both channels
    std::function<void(int top)> MoveMarker;
    std::function<void(bool shown)> ShowMarker;
    std::function<bool()> MarkerShown;
    std::function<bool()> FastUpdate;
    std::function<void(bool on)> SetFastUpdate;  // through the option's own control
};

struct TPointerState {
    bool Left = false;
    bool Right = false;
    bool Ctrl = false;
    bool Alt = false;
    // Many window managers take Alt + drag to move or resize the window:
    // Shift does the same here.
    bool Shift = false;
};

// Any button pressed: remember the drag offset; the right button toggles the
// light-sampling line marker at DarkLineY.
void SnapshotPointerPressed(TCameraChannel& channel, TGestureHost& host, int x, int y,
                            bool rightButton);

// Pointer moved: a left drag moves the stamp; Alt (or Shift) + right drag moves the
// sampling line (kept 10 pixels inside the picture, DarkLineY stored anyway).
void SnapshotPointerMoved(TCameraChannel& channel, TGestureHost& host, int x, int y,
                          const TPointerState& held, int pictureHeight);

// Button released: Ctrl + left with a stamp puts both stamps back in their
// corner; every release takes a snapshot that is written to the output file.
void SnapshotPointerReleased(TCameraChannel& channel, TGestureHost& host, bool leftButton,
                             bool ctrl);
