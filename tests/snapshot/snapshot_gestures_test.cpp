/*
 * Drives the snapshot pointer gestures against a recording host and checks both the channel fields
 * they change and the host calls they make. Each test builds a fresh TCameraChannel and
 * TGestureRecorder. The recorder's lambdas capture this, so it must outlive every call that is
 * given its Host.
 */
#include <gtest/gtest.h>

#include "SnapshotGestures.h"

namespace {

// A host that records what the gestures ask of the window.
struct TGestureRecorder {
    int Cycles = 0;
    int StampResets = 0;
    // Starts at 120 so a moved marker shows, though a case expecting 120 cannot tell a move from
    // none.
    int MarkerTop = 120;
    bool MarkerVisible = false;
    bool Fast = true;
    std::vector<bool> FastSwitches;
    TGestureHost Host;

    TGestureRecorder() {
        Host.RunCycle = [this] { ++Cycles; };
        Host.ResetStamps = [this] { ++StampResets; };
        Host.MoveMarker = [this](int top) { MarkerTop = top; };
        Host.ShowMarker = [this](bool shown) { MarkerVisible = shown; };
        // Reads back the recorder's own flag, so a second right press sees the marker shown and
        // hides it.
        Host.MarkerShown = [this] { return MarkerVisible; };
        Host.FastUpdate = [this] { return Fast; };
        Host.SetFastUpdate = [this](bool on) { Fast = on; FastSwitches.push_back(on); };
    }
};

TEST(SnapshotGestures, LeftDragMovesTheStampPastTheEdge) {
    TCameraChannel c;
    c.OverlayX = 3;
    c.OverlayY = 272;
    TGestureRecorder r;
    // Pressing at (10, 280) then moving to (-20, 100) is a step of (-30, -180), taking the stamp
    // from (3, 272) to (-27, 92), past the frame's left edge.
    SnapshotPointerPressed(c, r.Host, 10, 280, false);
    SnapshotPointerMoved(c, r.Host, -20, 100, {.Left = true}, 288);
    EXPECT_EQ(c.OverlayX, -27);
    EXPECT_EQ(c.OverlayY, 92);
    EXPECT_EQ(r.Cycles, 1);
    EXPECT_FALSE(c.ClickShotPending);  // a drag only refreshes
    SnapshotPointerReleased(c, r.Host, true, false);
    EXPECT_TRUE(c.ClickShotPending);
    EXPECT_EQ(r.Cycles, 2);
}

TEST(SnapshotGestures, CtrlClickResetsStampsOnlyWithAStamp) {
    // Stamps reset only on a left Ctrl release with a date or text stamp; each other row drops one
    // of those.
    struct Case { bool Date, Text, Left, Ctrl; int Resets; } cases[] = {
        {true, false, true, true, 1}, {false, true, true, true, 1}, {false, false, true, true, 0},
        {true, true, false, true, 0}, {true, true, true, false, 0},
    };
    for (const auto& k : cases) {
        TCameraChannel c;
        c.StampDateTime = k.Date;
        c.StampText = k.Text;
        TGestureRecorder r;
        SnapshotPointerReleased(c, r.Host, k.Left, k.Ctrl);
        EXPECT_EQ(r.StampResets, k.Resets);
        EXPECT_TRUE(c.ClickShotPending);  // every release saves
        EXPECT_EQ(r.Cycles, 1);
    }
}

TEST(SnapshotGestures, RightClickTogglesTheMarkerAtTheSamplingRow) {
    TCameraChannel c;
    c.DarkLineY = 77;
    TGestureRecorder r;
    SnapshotPointerPressed(c, r.Host, 5, 5, true);
    EXPECT_TRUE(r.MarkerVisible);
    EXPECT_EQ(r.MarkerTop, 77);
    SnapshotPointerPressed(c, r.Host, 5, 5, true);
    EXPECT_FALSE(r.MarkerVisible);
}

TEST(SnapshotGestures, AltRightDragMovesTheSamplingRow) {
    // At 352x288 the stored row equals Y, and the marker follows only at 150; at 320x240 the
    // stored row is Y plus 20.
    struct Case { TCaptureSize Size; int Y; int Stored; int Marker; } cases[] = {
        {TCaptureSize::Size352x288, 5, 5, 120},      // too close to the edge: marker stays
        {TCaptureSize::Size352x288, 150, 150, 150},
        {TCaptureSize::Size352x288, 278, 278, 120},
        {TCaptureSize::Size320x240, 100, 120, 120 /* moved to 120 */},
        {TCaptureSize::Size320x240, 200, 220, 220},
    };
    for (const auto& k : cases) {
        TCameraChannel c;
        c.CaptureSize = k.Size;
        TGestureRecorder r;
        SnapshotPointerMoved(c, r.Host, 0, k.Y, {.Right = true, .Alt = true}, 288);
        EXPECT_EQ(c.DarkLineY, k.Stored) << k.Y;
        EXPECT_EQ(r.MarkerTop, k.Marker) << k.Y;
        EXPECT_TRUE(r.MarkerVisible);
        EXPECT_EQ(r.FastSwitches, (std::vector<bool>{false, true}));  // off and back on
        // Unlike the stamp drag, moving the sampling row expects no capture cycle.
        EXPECT_EQ(r.Cycles, 0);
    }
}

}  // namespace
