/*
 * Tests the GStreamer-backed video source: listing devices with given sources, opening by
 * position, and the frames from test patterns, stills, video files and broken or special inputs.
 * Given sources follow the local devices, so tests open DeviceCount() + i to reach the i-th given
 * source on machines with or without cameras. Frames are polled with WaitUntil because they arrive
 * while the Qt event loop runs. Active means a source is bound and streaming means frames are
 * arriving; the two part when a stream fails.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <sys/stat.h>

#include "CaptureTestHelpers.h"
#include "FrameHelpers.h"
#include "GstVideoSource.h"
#include "ParamNames.h"

namespace {

using namespace std::chrono_literals;

std::filesystem::path TempPath(const QTemporaryDir& dir, const char* name) {
    return std::filesystem::path(dir.path().toStdString()) / name;
}

int DeviceCount() {
    return static_cast<int>(ListDevices({}).size());
}

TEST(ListDevicesTest, ListsTheGivenSourcesAfterTheDevicesInOrder) {
    const int devices = DeviceCount();
    const std::vector<TSourceDefinition> sources = {{"Pattern", "testsrc:"},
                                                    {"Door", "rtsp://user:pw@127.0.0.1/door"},
                                                    {"Still", "file:///x.png"}};
    const auto entries = ListDevices(sources);
    // Each entry's Position equals its index, and the given sources keep their order after the
    // devices.
    ASSERT_EQ(entries.size(), devices + sources.size());
    for (size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(entries[i].Position, static_cast<int>(i));
    for (size_t i = 0; i < sources.size(); ++i)
        EXPECT_EQ(entries[devices + i].FriendlyName, sources[i].Name);
}

TEST(ListDevicesTest, WithoutCamerasListsOnlyTheSources) {
    if (DeviceCount() > 0) GTEST_SKIP() << "this machine has a camera";
    const auto entries = ListDevices({{"A", "testsrc:"}, {"B", "testsrc:320x240"}});
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].Position, 0);
    EXPECT_EQ(entries[0].FriendlyName, "A");
    EXPECT_EQ(entries[1].Position, 1);
    EXPECT_EQ(entries[1].FriendlyName, "B");
}

TEST(GstVideoSourceTest, OpeningPastTheEndBindsNothing) {
    TGstVideoSource source(Sources({{"Pattern", "testsrc:"}}));
    // DeviceCount() + 1 is one beyond the single given source, which sits at DeviceCount().
    EXPECT_FALSE(source.Open(DeviceCount() + 1));
    EXPECT_FALSE(source.IsActive());
    EXPECT_FALSE(source.Open(-1));
    EXPECT_FALSE(source.IsActive());
}

struct TSizeCase {
    const char* Uri;
    int Width;
    int Height;
};
void PrintTo(const TSizeCase& c, std::ostream* os) { *os << c.Uri; }

class TestPatternSizeTest : public testing::TestWithParam<TSizeCase> {};

TEST_P(TestPatternSizeTest, DeliversMovingFramesOfTheAskedSize) {
    TGstVideoSource source(Sources({{"Pattern", GetParam().Uri}}));
    ASSERT_TRUE(source.Open(DeviceCount()));
    EXPECT_TRUE(source.IsActive());
    TFrameBitmap first;
    ASSERT_TRUE(WaitUntil([&] { return source.GrabFrame(first); }));
    EXPECT_EQ(first.Width(), GetParam().Width);
    EXPECT_EQ(first.Height(), GetParam().Height);
    EXPECT_EQ(first.PixelFormat(), 24);
    EXPECT_TRUE(source.IsStreaming());
    TFrameBitmap later;
    // A later frame must differ from the first, showing the source keeps delivering new frames
    // rather than one picture.
    EXPECT_TRUE(WaitUntil([&] { return source.GrabFrame(later) && !(later == first); }))
        << "the test pattern does not move";
    source.Close();
    EXPECT_FALSE(source.IsActive());
}

// A width of 98 makes 294 bytes a row, not a multiple of four, so the rows come padded.
INSTANTIATE_TEST_SUITE_P(Sizes, TestPatternSizeTest,
                         testing::Values(TSizeCase{"testsrc:", 640, 480},
                                         TSizeCase{"testsrc:320x240", 320, 240},
                                         TSizeCase{"testsrc:98x50", 98, 50}),  // padded rows
                         [](const testing::TestParamInfo<TSizeCase>& row) {
                             return ReadableCaseName(row.param.Uri, row.index);
                         });

TEST(GstVideoSourceTest, StillPictureComesOutWithExactlyItsPixels) {
    QTemporaryDir dir;
    const auto path = TempPath(dir, "still.png");
    const QImage picture = KnownPicture();
    ASSERT_TRUE(SavePictureAtomically(picture, path));
    TGstVideoSource source(Sources({{"Still", FileUri(path)}}));
    ASSERT_TRUE(source.Open(DeviceCount()));
    TFrameBitmap frame;
    ASSERT_TRUE(WaitUntil([&] { return source.GrabFrame(frame); }));
    ASSERT_EQ(frame.Width(), picture.width());
    ASSERT_EQ(frame.Height(), picture.height());
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb rgb = picture.pixel(x, y);
            // The frame holds blue, green, red per pixel, so each RGB pixel of the picture is
            // compared reordered.
            ASSERT_EQ(PixelAt(frame, x, y), (TBgr{qBlue(rgb), qGreen(rgb), qRed(rgb)}))
                << x << "," << y;
        }
    // Held as a stream: it is still live well after the picture was decoded.
    RunEvents(500ms);
    EXPECT_TRUE(source.IsStreaming());
}

TEST(GstVideoSourceTest, GrabBeforeAnyFrameLeavesTheBitmapUnchanged) {
    QTemporaryDir dir;
    // The file does not exist, so opening binds the source but no frame ever comes.
    TGstVideoSource source(Sources({{"Missing", FileUri(TempPath(dir, "missing.png"))}}));
    TFrameBitmap frame = PatternFrame(5, 4);
    const TFrameBitmap before = frame;
    EXPECT_FALSE(source.GrabFrame(frame));  // nothing opened yet
    ASSERT_TRUE(source.Open(DeviceCount()));
    RunEvents(300ms);
    EXPECT_TRUE(source.IsActive());  // active although the stream failed
    EXPECT_FALSE(source.IsStreaming());
    EXPECT_FALSE(source.GrabFrame(frame));
    EXPECT_EQ(frame, before);
}

// A named pipe would block the user interface in open() and a device would
// stream for ever: a file source must be a regular file, and says why not.
TEST(GstVideoSourceTest, SpecialFilesAreRefusedWithTheReason) {
    QTemporaryDir dir;
    ASSERT_EQ(mkfifo(TempPath(dir, "pipe.avi").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", TempPath(dir, "zero.png"));
    const struct {
        const char* Name;
        const char* Kind;
    } cases[] = {{"pipe.avi", "a named pipe"}, {"zero.png", "a character device"}};
    for (const auto& c : cases) {
        TGstVideoSource source(Sources({{"Special", FileUri(TempPath(dir, c.Name))}}));
        // A 50 ms retry interval allows several retries within the 300 ms wait below.
        source.SetRetryInterval(50ms);
        ASSERT_TRUE(source.Open(DeviceCount()));
        // The path by name: "\"" + a temporary string inserts at its front,
        // which GCC 12 takes for an overlapping copy (-Wrestrict).
        const std::string path = TempPath(dir, c.Name).string();
        EXPECT_EQ(source.Failure(), "\"" + path + "\" is " + c.Kind + ", not a regular file");
        RunEvents(300ms);  // a few retries, each refused again
        TFrameBitmap frame;
        EXPECT_FALSE(source.GrabFrame(frame)) << c.Name;
        EXPECT_TRUE(source.IsActive());
        EXPECT_FALSE(source.IsStreaming());
        EXPECT_NE(source.Failure().find(c.Kind), std::string::npos) << c.Name;
        source.Close();
        // Close also clears the failure reason.
        EXPECT_TRUE(source.Failure().empty());
    }
}

TEST(GstVideoSourceTest, CloseForgetsTheFrameAndCanBeRepeated) {
    TGstVideoSource source(Sources({{"Pattern", "testsrc:64x48"}}));
    ASSERT_TRUE(source.Open(DeviceCount()));
    TFrameBitmap frame;
    ASSERT_TRUE(WaitUntil([&] { return source.GrabFrame(frame); }));
    source.Close();
    // A second Close on an already closed source must leave the state as after the first.
    source.Close();
    EXPECT_FALSE(source.IsActive());
    EXPECT_FALSE(source.IsStreaming());
    TFrameBitmap after = PatternFrame(3, 3);
    EXPECT_FALSE(source.GrabFrame(after));
    EXPECT_EQ(after.Width(), 3);
}

TEST(GstVideoSourceTest, AUriCannotAddPipelineElements) {
    // Were the URI pasted into pipeline text, the test pattern would run.
    TGstVideoSource source(Sources({{"Sneaky", "file:///nonexistent-fotello.png ! videotestsrc"},
                                    {"Sneaky too", "testsrc:64x48 ! videotestsrc"}}));
    for (int i = 0; i < 2; ++i) {
        // Neither URI opens as written, so no frame arrives, yet each source stays active.
        ASSERT_TRUE(source.Open(DeviceCount() + i));
        RunEvents(400ms);
        TFrameBitmap frame;
        EXPECT_FALSE(source.GrabFrame(frame)) << i;
        EXPECT_TRUE(source.IsActive());
    }
}

TEST(GstVideoSourceTest, VideoFileLoops) {
    QTemporaryDir dir;
    const auto path = TempPath(dir, "clip.avi");
    ASSERT_TRUE(WriteTestVideo(path, 6, 64, 48));  // 0.2 s
    TGstVideoSource source(Sources({{"Clip", FileUri(path)}}));
    ASSERT_TRUE(source.Open(DeviceCount()));
    TFrameBitmap frame;
    ASSERT_TRUE(WaitUntil([&] { return source.GrabFrame(frame); }));
    EXPECT_EQ(frame.Width(), 64);
    RunEvents(700ms);  // past its end a few times
    int arrivals = 0;
    // Connected only after the clip has passed its end, so every arrival counted comes from a
    // later loop.
    QObject::connect(&source, &TGstVideoSource::FrameArrived, [&] { ++arrivals; });
    RunEvents(400ms);
    EXPECT_GT(arrivals, 2);
    EXPECT_TRUE(source.IsStreaming());
}

}  // namespace
