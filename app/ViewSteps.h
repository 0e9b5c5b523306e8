#pragma once

#include <vector>

// The window grows and shrinks in steps of 10 pixels when its view changes.

// Heights for "Hide Tabs" (600 down to 420) and "Show Tabs" (420 up to 600).
std::vector<int> HideTabsHeights();
std::vector<int> ShowTabsHeights();

// Widths for "One Camera": from the current width (cut to tens) down to 380,
// or 460 at 120 dpi; none when the window is already narrower.
std::vector<int> OneCameraWidths(int currentWidth, int fontDpi);

// Widths for "Two Cameras": from 380 up to 760, or 930 at 120 dpi.
std::vector<int> TwoCameraWidths(int fontDpi);

// Where "Two Cameras" moves the window's left edge so that it fits on the
// screen (unchanged when it fits).
int TwoCameraLeft(int left, int screenWidth);

// Where "Show Tabs" moves the window's top so that the taller window fits.
int ShowTabsTop(int top, int screenHeight);

// Enables of the View menu as it drops down.
struct TViewMenuState {
    bool OneCameraEnabled;
    bool HideTabsEnabled;
};
TViewMenuState ViewMenuOpening(bool oneCameraEnabled, bool camera2Active,
                               int windowWidth, int windowHeight, bool camera1OnConfigureOrGeneral,
                               bool camera2OnConfigure);
