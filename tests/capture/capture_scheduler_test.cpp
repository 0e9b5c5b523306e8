/*
 * Tests the per-channel snapshot countdown and the pure text and step helpers beside it.
 * SavingTicks drives CaptureTick once per tick. The callback it passes records the tick only when
 * a timed save is due with the countdown at zero, then clears the pending flag. The other tests
 * check interval labels, spin-box steps, messages and the file dialog proposal for each camera.
 */
#include <gtest/gtest.h>

#include "CaptureScheduler.h"
#include "OutputFileChoice.h"

namespace {

// Runs `ticks` capture ticks and returns the ticks (1-based) that saved.
std::vector<int> SavingTicks(TCameraChannel& channel, const TGeneralSettings& general, int ticks,
                             std::vector<std::string>* texts = nullptr) {
    std::vector<int> saved;
    for (int tick = 1; tick <= ticks; ++tick) {
        const std::string text = CaptureTick(channel, general, [&] {
            // A tick is recorded only when both hold, so a call of the callback without a due save
            // is not counted.
            if (channel.TimedSavePending && channel.SnapshotCountdown == 0) saved.push_back(tick);
            channel.TimedSavePending = false;  // the cycle wrote the file
        });
        if (texts) texts->push_back(text);
    }
    return saved;
}

// With Interval and countdown 10, the text reads 9 after tick 1 and 0 after tick 10. Tick 11 saves
// and reads 9 again, so saves land on ticks 11, 21 and 31.
TEST(CaptureTick, FirstSaveAtTheEleventhTickThenEveryTenth) {
    TCameraChannel channel;
    channel.Interval = 10;
    channel.SnapshotCountdown = 10;
    std::vector<std::string> texts;
    EXPECT_EQ(SavingTicks(channel, {}, 31, &texts), (std::vector<int>{11, 21, 31}));
    EXPECT_EQ(texts[0], "9 sec.");
    EXPECT_EQ(texts[9], "0 sec.");
    EXPECT_EQ(texts[10], "9 sec.");
}

TEST(CaptureTick, StopAndStartKeepTheCountdown) {
    TCameraChannel channel;
    channel.Interval = 10;
    channel.SnapshotCountdown = 10;
    SavingTicks(channel, {}, 4);
    EXPECT_EQ(channel.SnapshotCountdown, 6);  // no tick while stopped; nothing reloads it
    // The 6 remaining counts run out over ticks 1 to 6 of this second run, so tick 7 saves.
    EXPECT_EQ(SavingTicks(channel, {}, 7), std::vector<int>{7});
}

TEST(CaptureTick, NewIntervalTakesEffectAfterTheNextSave) {
    TCameraChannel channel;
    channel.Interval = 10;
    channel.SnapshotCountdown = 2;
    // The countdown already loaded (2) runs out first, saving at tick 3. Only then is the new
    // Interval of 3 loaded, giving saves at 6 and 9.
    channel.Interval = 3;
    EXPECT_EQ(SavingTicks(channel, {}, 9), (std::vector<int>{3, 6, 9}));
}

TEST(CaptureTick, IntervalZeroSavesEveryTickAndShowsTheFramePeriod) {
    TCameraChannel channel;
    channel.Interval = 0;
    channel.SnapshotCountdown = 0;
    TGeneralSettings general;
    std::vector<std::string> texts;
    EXPECT_EQ(SavingTicks(channel, general, 3, &texts), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(texts[2], "0 sec.");
    general.FastUpdate = true;
    general.FramePeriod = 100;
    // With FastUpdate on, the text shows the frame period in milliseconds instead of seconds.
    EXPECT_EQ(CountdownText(channel, general), "100 mSec");
}

TEST(CaptureScheduler, LabelsAndSteps) {
    EXPECT_EQ(IntervalLabel(10, 100).Text, "Interval between snapshots (seconds)");
    EXPECT_FALSE(IntervalLabel(10, 100).Red);
    EXPECT_EQ(IntervalLabel(0, 100).Text, "Interval between snapshots is 100 milliseconds");
    EXPECT_TRUE(IntervalLabel(0, 100).Red);
    // Steps grow tenfold at 100 and again at 1000: 99 steps by 1, 100 by 10 and 1000 by 100.
    struct Case { int Value, Step; } steps[] = {{10, 1}, {99, 1}, {100, 10}, {999, 10}, {1000, 100}};
    for (const auto& c : steps) EXPECT_EQ(FramePeriodStep(c.Value), c.Step) << c.Value;
    EXPECT_EQ(LightThresholdStep(99), 1);
    EXPECT_EQ(LightThresholdStep(100), 10);
    EXPECT_EQ(SecondsText(12), "12 seconds.");
    EXPECT_EQ(MissingFileNameMessage(true), "Select a filename for the captured image.");
    EXPECT_EQ(MissingFileNameMessage(false),
              "Click the \"Configure Tab\" and select a filename for the captured image.");
}

TEST(OutputFileChoice, ProposalsForBothCameras) {
    // Camera 2 proposes the default folder whatever the path, and an empty path proposes untitled
    // there. A bare name gives an empty folder. The type index follows the extension: png 3, gif
    // 1, none 2, and JPG and tif both 0.
    struct Case { const char* Path; bool Camera2; const char* Name; const char* Folder; int Type; } cases[] = {
        {"/srv/cams/front.png", false, "front", "/srv/cams/", 3},
        {"/srv/cams/front.png", true, "front", "/opt/fotello/", 3},
        {"", false, "untitled", "/opt/fotello/", 2},
        {"/srv/cams/front.JPG", false, "front", "/srv/cams/", 0},
        {"/srv/cams/front.tif", false, "front", "/srv/cams/", 0},
        {"/srv/cams.d/front", false, "front", "/srv/cams.d/", 2},
        {"front.gif", false, "front", "", 1},
    };
    for (const auto& c : cases) {
        const TFileDialogProposal p = ProposeFileDialog(c.Path, "/opt/fotello/", c.Camera2);
        EXPECT_EQ(p.Name, c.Name) << c.Path;
        EXPECT_EQ(p.Folder, c.Folder) << c.Path;
        EXPECT_EQ(p.FileType, c.Type) << c.Path;
    }
}

}  // namespace
