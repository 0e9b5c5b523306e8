// The first snapshot of a camera waits for its automatic exposure: frames
// whose light ramps, overshoots or flickers, given one by one as a camera
// gives them.
#include <gtest/gtest.h>

#include <cmath>

#include "FrameHelpers.h"
#include "LightSettle.h"

namespace {

// A camera that gives one new frame of each level in turn, at 30 frames a
// second, and then the last level for ever.
class TRampCamera {
public:
    explicit TRampCamera(std::vector<int> levels) : Levels_(std::move(levels)) {}

    TFrameBitmap Frame(int index) const {
        const int level = Levels_[std::min<size_t>(index, Levels_.size() - 1)];
        const auto v = static_cast<uint8_t>(level);
        return UniformFrame(64, 48, v, v, v);
    }
    TSettleSource Source() {
        return {[this](TFrameBitmap& frame) {
                    if (!FrameWaiting_) return false;  // nothing new until the next wait
                    FrameWaiting_ = false;
                    frame = Frame(++Given_);
                    return true;
                },
                [this] {
                    Seconds_ += 1.0 / 30;
                    FrameWaiting_ = true;
                    return true;
                },
                [this] { return Seconds_; }};
    }

private:
    std::vector<int> Levels_;
    int Given_ = 0;  // the first frame is the one the wait starts from
    bool FrameWaiting_ = false;
    double Seconds_ = 0;
};

std::vector<int> Ramp(int from, int to, int frames, int thenSteady) {
    std::vector<int> levels;
    for (int i = 0; i < frames; ++i) levels.push_back(from + (to - from) * i / frames);
    levels.insert(levels.end(), thenSteady, to);
    return levels;
}

// Never settles: changes by 4% from frame to frame.
std::vector<int> Flicker(int low, int high, int frames) {
    std::vector<int> levels;
    for (int i = 0; i < frames; ++i) levels.push_back(i % 2 ? high : low);
    return levels;
}

struct TSettleCase {
    const char* Name;
    std::vector<int> Levels;
    double Seconds;
    bool Settled;
    int MaxFrames;      // frames looked at, the first included
    double FinalLevel;  // the level the picture is to have, within 5%
};
void PrintTo(const TSettleCase& c, std::ostream* os) { *os << c.Name; }

class LightSettle : public testing::TestWithParam<TSettleCase> {};

TEST_P(LightSettle, TheFirstPictureHasTheSettledLight) {
    const TSettleCase& c = GetParam();
    TRampCamera camera(c.Levels);
    TFrameBitmap frame = camera.Frame(0);
    const TSettleOutcome outcome = WaitForSettledLight(frame, c.Seconds, camera.Source());
    EXPECT_EQ(outcome.Settled, c.Settled);
    EXPECT_LE(outcome.Frames, c.MaxFrames);
    EXPECT_NEAR(FrameLightLevel(frame), c.FinalLevel, 0.05 * c.FinalLevel);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LightSettle,
    testing::Values(
        // Settled from the first frame: at most 5 frames more.
        TSettleCase{"SteadyFromTheStartAddsAtMostFiveFrames", {140}, 3, true, 6, 140},
        TSettleCase{"DarkRampUpOverTwentyFrames", Ramp(5, 180, 20, 100), 3, true, 26, 180},
        TSettleCase{"WashedOutThenDown", Ramp(255, 120, 12, 100), 3, true, 18, 120},
        TSettleCase{"OvershootAndBack", {20, 80, 200, 240, 220, 190, 175, 170, 168, 168}, 3, true, 16, 168},
        // Slow drift well within 2% over five frames counts as settled.
        TSettleCase{"CreepingWithinTwoPercent", {150, 150, 151, 151, 152, 152, 153}, 3, true, 6, 151},
        TSettleCase{"NearBlackNight", {3, 3, 3}, 3, true, 6, 3},
        // Never settles: the wait ends at its limit with the newest frame.
        TSettleCase{"FlickerEndsAtTheLimit", Flicker(100, 104, 60), 0.5, false, 17, 102}),
    [](const testing::TestParamInfo<TSettleCase>& row) { return std::string(row.param.Name); });

TEST(LightLevel, IsTheMeanOfTheWholePicture) {
    TFrameBitmap frame = UniformFrame(64, 48, 0, 0, 0);
    for (int y = 0; y < 24; ++y) std::fill_n(frame.Row(y), 64 * 3, uint8_t{200});
    EXPECT_NEAR(FrameLightLevel(frame), 100, 1);
    EXPECT_EQ(FrameLightLevel(UniformFrame(1, 1, 30, 60, 90)), 60);
    EXPECT_EQ(FrameLightLevel(TFrameBitmap()), 0);
}

}  // namespace
