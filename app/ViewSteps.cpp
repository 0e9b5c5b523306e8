/*
 * Pure helpers behind window resizing and the View menu's enables.
 */
#include "ViewSteps.h"

std::vector<int> StepsTo(int from, int to) {
    std::vector<int> steps;
    const int step = from <= to ? 10 : -10;
    // From 100 to 125: 110, 120, 125; from 125 to 100: 115, 105, 100.
    for (int v = from + step; step > 0 ? v < to : v > to; v += step) steps.push_back(v);
    if (from != to) steps.push_back(to);
    return steps;
}

TViewMenuState ViewMenuOpening(bool oneCameraEnabled, bool camera2Active,
                               int windowWidth, int windowHeight, bool camera1OnConfigureOrGeneral,
                               bool camera2OnConfigure) {
    TViewMenuState state{oneCameraEnabled, true};
    // An active second camera or a window under 360 pixels wide disables the one-camera entry.
    if (camera2Active || windowWidth < 360) state.OneCameraEnabled = false;
    state.HideTabsEnabled = !(camera1OnConfigureOrGeneral || camera2OnConfigure);
    if (windowHeight < 500) state.HideTabsEnabled = false;
    return state;
}
