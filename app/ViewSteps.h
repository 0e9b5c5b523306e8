#pragma once

#include <vector>

// The window grows and shrinks in steps of 10 pixels when its view changes;
// where it ends is what its layout needs.

// From `from` toward `to` in steps of 10, the last one exactly `to`; none
// when the two are equal.
std::vector<int> StepsTo(int from, int to);

// Enables of the View menu as it drops down.
struct TViewMenuState {
    bool OneCameraEnabled;
    bool HideTabsEnabled;
};
TViewMenuState ViewMenuOpening(bool oneCameraEnabled, bool camera2Active,
                               int windowWidth, int windowHeight, bool camera1OnConfigureOrGeneral,
                               bool camera2OnConfigure);
