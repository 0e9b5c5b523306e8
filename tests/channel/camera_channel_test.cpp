/*
 * Tests of the camera channel and general settings: the defaults each camera starts with, the
 * clamping of numeric settings, the reset of adjustments that are not marked to be saved, and the
 * capture size and view position that SetSize gives each camera. Each test builds plain channel
 * values and reads fields back, so no device is needed.
 */
#include <gtest/gtest.h>

#include "CameraConstants.h"
#include "CapturePlacement.h"
#include "GeneralSettings.h"

namespace {

// The second camera (index 1) gets a "1" before the extension in both file names. Its countdown
// starts at the interval, and no device is selected until one is chosen.
TEST(CameraChannel, FirstStartDefaultsOfBothCameras) {
    const TCameraChannel c1 = MakeCameraChannel(0, "/opt/fotello/");
    const TCameraChannel c2 = MakeCameraChannel(1, "/opt/fotello/");
    EXPECT_EQ(c1.OutputFile, "/opt/fotello/untitled.jpg");
    EXPECT_EQ(c2.OutputFile, "/opt/fotello/untitled1.jpg");
    EXPECT_EQ(c2.AlternativeFile, "/opt/fotello/untitled1.jpg");
    EXPECT_EQ(c1.Quality, 60);
    EXPECT_TRUE(c1.StampDateTime);
    EXPECT_EQ(c1.DateTimeFormat, "  hh:mm:ss   dd mmm yyyy");
    EXPECT_EQ(c1.Contrast, -25);
    EXPECT_EQ(c1.DarkLineY, 120);
    EXPECT_EQ(c1.SnapshotCountdown, c1.Interval);
    EXPECT_FALSE(c1.SelectedDevice.has_value());
}

// Reading each field back after an out-of-range assignment shows the value clamped to the nearer
// end of its range. For example, brightness 500 reads 200, zoom 3 reads 9, contrast 7 reads 0 and
// frame period 5 reads 10.
TEST(CameraChannel, NumericSettingsKeepToTheirRange) {
    TCameraChannel c;
    c.Brightness = 500;  EXPECT_EQ(c.Brightness, 200);
    c.Brightness = -999; EXPECT_EQ(c.Brightness, -200);
    c.Quality = 0;       EXPECT_EQ(c.Quality, 1);
    c.Zoom = 3;          EXPECT_EQ(c.Zoom, 9);
    c.Contrast = 7;      EXPECT_EQ(c.Contrast, 0);
    c.Sharpness = 16;    EXPECT_EQ(c.Sharpness, 15);
    c.LightThreshold = 501; EXPECT_EQ(c.LightThreshold, 500);
    c.AltHourFrom = 24;  EXPECT_EQ(c.AltHourFrom, 23);
    c.Interval = -1;     EXPECT_EQ(c.Interval, 0);
    TGeneralSettings g;
    g.FramePeriod = 5;   EXPECT_EQ(g.FramePeriod, 10);
    g.BmpPixelFormat = 9; EXPECT_EQ(g.BmpPixelFormat, 5);
    g.LargeFont = true;  EXPECT_EQ(g.FontDpi(), 120);
}

// Brightness, contrast, quality and sharpness go back to their first-start values (0, -25, 60, 1).
// Zoom survives because SaveZoom is set, and red and mono survive because SaveColour is set.
TEST(CameraChannel, SaveFlagsResetOnlyUnsavedAdjustments) {
    TCameraChannel c;
    c.Brightness = 50; c.Zoom = 12; c.Contrast = -60; c.Quality = 90; c.Sharpness = 4;
    c.Red = 5; c.Green = 6; c.Blue = 7; c.Mono = true;
    c.SaveZoom = true; c.SaveColour = true;
    ApplySaveFlags(c);
    EXPECT_EQ(c.Brightness, 0);
    EXPECT_EQ(c.Zoom, 12);
    EXPECT_EQ(c.Contrast, -25);
    EXPECT_EQ(c.Quality, 60);
    EXPECT_EQ(c.Sharpness, 1);
    EXPECT_EQ(c.Red, 5);
    EXPECT_TRUE(c.Mono);
}

// The view offsets depend on both cameras' sizes: a second camera at 320x240 sits at (20, 20) when
// the first is also 320x240, but the first camera at 320x240 sits at (18, 23).
TEST(SetSize, PlacementTableForBothCameras) {
    struct Case { TCaptureSize Size1, Size2; int W1, H1, L1, T1, W2, H2, L2, T2; } cases[] = {
        {TCaptureSize::Size352x288, TCaptureSize::Size352x288, 352, 288, 2, 0, 352, 288, 2, 0},
        {TCaptureSize::Size320x240, TCaptureSize::Size320x240, 320, 240, 18, 23, 320, 240, 20, 20},
        {TCaptureSize::Size320x240, TCaptureSize::Size352x288, 320, 240, 18, 23, 352, 288, 2, 0},
    };
    for (const auto& c : cases) {
        TCameraChannel a, b;
        a.CaptureSize = c.Size1;
        b.CaptureSize = c.Size2;
        // Preset to 77 so that the checks below show SetSize moves the overlay to x 3 and y height
        // minus 16 whatever it held.
        a.OverlayX = b.OverlayX = 77;
        SetSize(a, b);
        EXPECT_EQ((std::array{a.CaptureWidth, a.CaptureHeight, a.ViewLeft, a.ViewTop}),
                  (std::array{c.W1, c.H1, c.L1, c.T1}));
        EXPECT_EQ((std::array{b.CaptureWidth, b.CaptureHeight, b.ViewLeft, b.ViewTop}),
                  (std::array{c.W2, c.H2, c.L2, c.T2}));
        EXPECT_EQ(a.OverlayX, 3);
        EXPECT_EQ(b.OverlayX, 3);
        EXPECT_EQ(a.OverlayY, c.H1 - 16);
        EXPECT_EQ(b.OverlayY, c.H2 - 16);
    }
}

}  // namespace
