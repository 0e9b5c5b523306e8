#include <dirent.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "CaptureTestHelpers.h"
#include "GstVideoSource.h"
#include "MjpegTestServer.h"

namespace {

using namespace std::chrono_literals;

int CountEntries(const char* folder) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        (void)entry;
        ++count;
    }
    return count;
}

struct TResources {
    int Threads = 0;
    int Descriptors = 0;
};

TResources CountResources() {
    return {CountEntries("/proc/self/task"), CountEntries("/proc/self/fd")};
}

int FirstSourcePosition() {
    return static_cast<int>(ListDevices({}).size());
}

// A port on the loopback where nothing listens.
int ClosedPort() {
    TMjpegTestServer server(QImage(8, 8, QImage::Format_RGB888));
    if (!server.Start()) return 0;
    const int port = server.Port();
    server.Stop();
    return port;
}

TEST(SourceResourcesTest, FailedRetriesLeaveNothingBehind) {
    const int port = ClosedPort();
    ASSERT_NE(port, 0);
    const std::string uri = "http://127.0.0.1:" + std::to_string(port) + "/video.mjpg";
    TGstVideoSource source(Sources({{"Gone", uri}}));
    source.SetRetryInterval(1ms);
    int failures = 0;
    QObject::connect(&source, &TGstVideoSource::StreamStopped, [&] { ++failures; });
    ASSERT_TRUE(source.Open(FirstSourcePosition()));
    // The first failures bring up GStreamer's and the network library's own
    // lasting threads; count from there.
    ASSERT_TRUE(WaitUntil([&] { return failures >= 20; }, 60s));
    RunEvents(200ms);
    const TResources before = CountResources();
    const int start = failures;
    ASSERT_TRUE(WaitUntil([&] { return failures >= start + 200; }, 300s)) << failures;
    source.Close();
    RunEvents(300ms);
    const TResources after = CountResources();
    EXPECT_LE(after.Threads, before.Threads) << "threads";
    EXPECT_LE(after.Descriptors, before.Descriptors) << "descriptors";
}

TEST(SourceResourcesTest, ReconnectsLeaveNothingBehind) {
    QImage picture(32, 24, QImage::Format_RGB888);
    picture.fill(QColor(20, 140, 60));
    TMjpegTestServer camera(picture);
    ASSERT_TRUE(camera.Start());
    const int port = camera.Port();
    const std::string uri = "http://127.0.0.1:" + std::to_string(port) + "/video.mjpg";
    TGstVideoSource source(Sources({{"Door", uri}}));
    source.SetRetryInterval(1ms);
    ASSERT_TRUE(source.Open(FirstSourcePosition()));
    const auto reconnect = [&] {
        if (!WaitUntil([&] { return source.IsStreaming(); }, 30s)) return false;
        camera.Stop();
        if (!WaitUntil([&] { return !source.IsStreaming(); }, 30s)) return false;
        return camera.Start(port);
    };
    for (int warmUp = 0; warmUp < 5; ++warmUp) ASSERT_TRUE(reconnect());
    ASSERT_TRUE(WaitUntil([&] { return source.IsStreaming(); }, 30s));
    RunEvents(200ms);
    const TResources before = CountResources();
    for (int cycle = 0; cycle < 50; ++cycle) ASSERT_TRUE(reconnect()) << "cycle " << cycle;
    ASSERT_TRUE(WaitUntil([&] { return source.IsStreaming(); }, 30s));
    RunEvents(200ms);
    const TResources after = CountResources();
    EXPECT_LE(after.Threads, before.Threads) << "threads";
    EXPECT_LE(after.Descriptors, before.Descriptors) << "descriptors";
}

}  // namespace
