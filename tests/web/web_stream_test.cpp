// The live stream as real clients read it: ffprobe and ffmpeg decode its
// frames, and the stamp's time moves on from frame to frame.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>

#include "ServedSnap.h"

namespace {

// The rows where two pictures of one size differ: {first, last}, {-1, -1} when equal.
std::pair<int, int> DifferingRows(const QImage& a, const QImage& b) {
    std::pair<int, int> rows{-1, -1};
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 40) {
                if (rows.first < 0) rows.first = y;
                rows.second = y;
                break;
            }
        }
    }
    return rows;
}

class WebStream : public ::testing::Test {
  protected:
    void SetUp() override {
        REQUIRE_TOOL("ffmpeg");
        REQUIRE_TOOL("ffprobe");
    }
    TTempFolder Folder;
};

TEST_F(WebStream, FfmpegDecodesFramesWhoseStampMovesOn) {
    // The stamp shows seconds; the still picture never changes.
    const std::string picture = Folder.Path("still.png");
    ASSERT_EQ(
        RunTool("ffmpeg -v error -f lavfi -i color=c=gray:size=352x288 -frames:v 1 " + picture)
            .ExitCode,
        0);
    TServedSnap snap("WebFps=5\n", {}, 1, "file://" + picture);
    ASSERT_TRUE(snap.WaitUntilServing());
    const TToolRun probe = RunTool(
        "timeout 20 ffprobe -v error -f mpjpeg -show_entries stream=codec_name,width,height "
        "-of csv=p=0 " +
        snap.Url("/cam1.mjpg"));
    EXPECT_EQ(probe.ExitCode, 0) << probe.Output;
    EXPECT_NE(probe.Output.find("mjpeg,352,288"), std::string::npos) << probe.Output;

    // 15 frames at 5 per second span three seconds: the first and the last
    // differ, and only in the stamp's one line of text.
    const TToolRun decoded =
        RunTool("timeout 30 ffmpeg -v error -f mpjpeg -i " + snap.Url("/?action=stream") +
                " -frames:v 15 -f image2 " + Folder.Path("frame%02d.png"));
    ASSERT_EQ(decoded.ExitCode, 0) << decoded.Output;
    const QImage first(QString::fromStdString(Folder.Path("frame01.png")));
    const QImage last(QString::fromStdString(Folder.Path("frame15.png")));
    ASSERT_FALSE(first.isNull());
    ASSERT_FALSE(last.isNull());
    EXPECT_EQ(first.size(), QSize(352, 288));
    const auto rows = DifferingRows(first, last);
    EXPECT_GE(rows.first, 0) << "the stamp's time did not move on";
    EXPECT_LT(rows.second - rows.first, 30) << "frames differ beyond the stamp";
}

TEST_F(WebStream, EachPartIsAWholeJpegOfItsStatedLength) {
    TServedSnap snap;
    ASSERT_TRUE(snap.WaitUntilServing());
    RunTool("curl -s --max-time 3 -o " + Folder.Path("stream") + " " + snap.Url("/cam1.mjpg"));
    const std::string stream = testservers::ReadText(Folder.Path("stream"));
    int parts = 0;
    size_t at = 0;
    while ((at = stream.find("--fotelloframe\r\nContent-Type: image/jpeg\r\nContent-Length: ",
                             at)) != std::string::npos) {
        const size_t lengthAt = stream.find("Length: ", at) + 8;
        const size_t bodyAt = stream.find("\r\n\r\n", lengthAt) + 4;
        const size_t length = std::stoul(stream.substr(lengthAt));
        if (bodyAt + length + 2 > stream.size()) break;  // cut off by the time limit
        const std::string jpeg = stream.substr(bodyAt, length);
        EXPECT_EQ(jpeg.substr(0, 2), "\xFF\xD8");
        EXPECT_EQ(jpeg.substr(length - 2), "\xFF\xD9");
        EXPECT_EQ(stream.substr(bodyAt + length, 2), "\r\n");
        ++parts;
        at = bodyAt + length;
    }
    EXPECT_GE(parts, 5);
}

TEST_F(WebStream, LostCameraIsShownWithItsReason) {
    // A still picture that goes away: the source is lost.
    const std::string picture = Folder.Path("still.jpg");
    ASSERT_EQ(
        RunTool("ffmpeg -v error -f lavfi -i testsrc=size=320x240 -frames:v 1 " + picture).ExitCode,
        0);
    TServedSnap snap({}, {}, 1, "file://" + picture);
    ASSERT_TRUE(snap.WaitUntilServing());
    std::filesystem::remove(picture);
    std::string status;
    for (int i = 0; i < 50 && status.find("\"lost\"") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        status = Curl("", snap.Url("/status.json"), Folder).Body;
    }
    EXPECT_NE(status.find("\"state\":\"lost\""), std::string::npos) << status;
    EXPECT_EQ(status.find("\"lostReason\":\"\""), std::string::npos) << status;
    // The last picture stays served.
    EXPECT_EQ(Curl("", snap.Url("/cam1.jpg"), Folder).Status, 200);
}

}  // namespace
