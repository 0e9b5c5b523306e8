#include "ViewSteps.h"

namespace {
std::vector<int> Steps(int from, int to) {
    std::vector<int> steps;
    const int step = from <= to ? 10 : -10;
    for (int v = from; step > 0 ? v <= to : v >= to; v += step) steps.push_back(v);
    return steps;
}
}  // namespace

std::vector<int> HideTabsHeights() { return Steps(600, 420); }
std::vector<int> ShowTabsHeights() { return Steps(420, 600); }

std::vector<int> OneCameraWidths(int currentWidth, int fontDpi) {
    const int target = fontDpi == 120 ? 46 : 38;
    const int tens = currentWidth / 10;
    if (tens < target) return {};
    return Steps(tens * 10, target * 10);
}

std::vector<int> TwoCameraWidths(int fontDpi) { return Steps(380, (fontDpi == 92 ? 76 : 93) * 10); }

int TwoCameraLeft(int left, int screenWidth) {
    return screenWidth < left + 820 ? screenWidth - 830 : left;
}

int ShowTabsTop(int top, int screenHeight) {
    return screenHeight - 600 < top ? screenHeight - 620 : top;
}

TViewMenuState ViewMenuOpening(bool oneCameraEnabled, bool camera2Active,
                               int windowWidth, int windowHeight, bool camera1OnConfigureOrGeneral,
                               bool camera2OnConfigure) {
    TViewMenuState state{oneCameraEnabled, true};
    if (camera2Active || windowWidth < 360) state.OneCameraEnabled = false;
    state.HideTabsEnabled = !(camera1OnConfigureOrGeneral || camera2OnConfigure);
    if (windowHeight < 500) state.HideTabsEnabled = false;
    return state;
}
