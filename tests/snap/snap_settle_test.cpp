// fotello-snap's first snapshot waits for the light to settle: a real
// GStreamer stream whose first frames brighten, as a camera's do while its
// automatic exposure adjusts.
#include <gtest/gtest.h>

#include <QImage>
#include <fstream>

#include "OneColourPicture.h"
#include "RunTool.h"
#include "SnapProcess.h"
#include "TempFolder.h"

namespace {

// The mean grey level of a picture file, read by Qt (not our readers).
double MeanLevel(const std::string& path) {
    const QImage picture = QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB888);
    double sum = 0;
    for (int y = 0; y < picture.height(); ++y) {
        const uchar* row = picture.constScanLine(y);
        for (int x = 0; x < picture.width() * 3; ++x) sum += row[x];
    }
    return picture.isNull() ? -1 : sum / (picture.width() * 3.0 * picture.height());
}

class SnapSettle : public testing::Test {
protected:
    // A 10-second video at 10 frames a second: grey `levels` for its first
    // frames, then the last of them.
    std::string Video(const std::string& name, const std::vector<int>& levels) {
        for (int i = 0; i < 100; ++i) {
            const int level = levels[std::min<size_t>(i, levels.size() - 1)];
            SaveOneColourPicture(Folder.Path(name + std::to_string(1000 + i) + ".png"),
                                 QColor(level, level, level));
        }
        const std::string video = Folder.Path(name + ".avi");
        const TToolRun made = RunTool("gst-launch-1.0 -q multifilesrc location='" + Folder.Path(name) +
                                      "%d.png' index=1000 stop-index=1099 caps=image/png,framerate=10/1 ! "
                                      "pngdec ! videoconvert ! jpegenc ! avimux ! filesink location='" +
                                      video + "'");
        EXPECT_EQ(made.ExitCode, 0) << made.Output;
        return video;
    }
    // A settings file without the stamp, whose text would change the light.
    std::string Settings() {
        const std::string path = Folder.Path("fotello.ini");
        std::ofstream(path) << "[Camera1]\nFile=" << Folder.Path("out.jpg") << "\nOverlay=0\n";
        return path;
    }

    TTempFolder Folder;
};

TEST_F(SnapSettle, TheFirstPictureHasTheSettledLightOfABrighteningStream) {
    REQUIRE_TOOL("gst-launch-1.0");
    std::vector<int> ramp;
    for (int i = 0; i <= 10; ++i) ramp.push_back(20 + 16 * i);  // 20 .. 180 over a second
    const std::string video = Video("ramp", ramp);
    const std::string base = "--settings " + Settings() + " --source file://" + video;

    // Without waiting, the first frame is the dark one.
    const TToolRun hasty = RunSnap(base + " --settle 0");
    ASSERT_EQ(hasty.ExitCode, 0) << hasty.Output;
    EXPECT_LT(MeanLevel(Folder.Path("out.jpg")), 0.5 * 180) << hasty.Output;
    EXPECT_EQ(hasty.Output.find("light settled"), std::string::npos) << hasty.Output;

    const TToolRun settled = RunSnap(base + " --settle 3");
    ASSERT_EQ(settled.ExitCode, 0) << settled.Output;
    EXPECT_NEAR(MeanLevel(Folder.Path("out.jpg")), 180, 0.05 * 180) << settled.Output;
    EXPECT_NE(settled.Output.find("light settled after "), std::string::npos) << settled.Output;
}

TEST_F(SnapSettle, ASettledStreamAddsAtMostFiveFrames) {
    REQUIRE_TOOL("gst-launch-1.0");
    const std::string video = Video("steady", {150});
    const TToolRun run = RunSnap("--settings " + Settings() + " --source file://" + video + " --settle 3");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    const size_t at = run.Output.find("light settled after ");
    ASSERT_NE(at, std::string::npos) << run.Output;
    EXPECT_LE(std::stoi(run.Output.substr(at + 20)), 6) << run.Output;  // the first frame and 5 more
    EXPECT_NEAR(MeanLevel(Folder.Path("out.jpg")), 150, 0.05 * 150);
}

// A stream, a test pattern or a still picture waits for nothing unless asked.
TEST_F(SnapSettle, OnlyDevicesWaitByDefault) {
    std::vector<int> ramp;
    for (int i = 0; i <= 10; ++i) ramp.push_back(20 + 16 * i);
    SaveOneColourPicture(Folder.Path("still.png"), QColor(Qt::gray));
    for (const std::string& source : {"file://" + Video("ramp", ramp), std::string("testsrc:"),
                                     "file://" + Folder.Path("still.png")}) {
        const TToolRun run = RunSnap("--settings " + Settings() + " --source " + source);
        EXPECT_EQ(run.ExitCode, 0) << source << "\n" << run.Output;
        EXPECT_EQ(run.Output.find("light settled"), std::string::npos) << source << "\n" << run.Output;
        EXPECT_EQ(run.Output.find("light still changing"), std::string::npos) << source << "\n" << run.Output;
    }
    // A still picture never waits, even when asked.
    const TToolRun still2 = RunSnap("--settings " + Settings() + " --source file://" + Folder.Path("still.png") +
                                    " --settle 3");
    EXPECT_EQ(still2.ExitCode, 0) << still2.Output;
    EXPECT_EQ(still2.Output.find("settled"), std::string::npos) << still2.Output;
}

TEST_F(SnapSettle, SettleTakesSecondsFromZeroToSixty) {
    for (const char* wrong : {"-1", "61", "soon", "nan", "inf", ""}) {
        const TToolRun run = RunSnap(std::string("--settle '") + wrong + "'");
        EXPECT_EQ(run.ExitCode, 2) << wrong << "\n" << run.Output;
        EXPECT_NE(run.Output.find("--settle takes a number of seconds from 0 to 60"), std::string::npos)
            << wrong << "\n" << run.Output;
    }
    const TToolRun help = RunSnap("--help");
    EXPECT_NE(help.Output.find("--settle SECONDS"), std::string::npos) << help.Output;
}

}  // namespace
