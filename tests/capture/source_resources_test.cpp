#include <dirent.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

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

// Resident memory in kB, for the printed figures only.
long ResidentKilobytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

struct TResources {
    int Threads = 0;
    int Descriptors = 0;
    long Resident = 0;
};

TResources CountResources() {
    return {CountEntries("/proc/self/task"), CountEntries("/proc/self/fd"), ResidentKilobytes()};
}

// FOTELLO_RETRIES and FOTELLO_RECONNECTS make a longer measuring run.
int Cycles(const char* variable, int fallback) {
    const char* value = std::getenv(variable);
    return value ? std::atoi(value) : fallback;
}

void Print(const char* what, int cycles, const TResources& before, const TResources& after) {
    std::cout << what << " x" << cycles << ": threads " << before.Threads << " -> " << after.Threads
              << ", descriptors " << before.Descriptors << " -> " << after.Descriptors
              << ", resident " << before.Resident << " kB -> " << after.Resident << " kB\n";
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
    const int retries = Cycles("FOTELLO_RETRIES", 200);
    ASSERT_TRUE(WaitUntil([&] { return failures >= start + retries; }, 3600s)) << failures;
    source.Close();
    RunEvents(300ms);
    const TResources after = CountResources();
    Print("failed retries", retries, before, after);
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
    const int cycles = Cycles("FOTELLO_RECONNECTS", 50);
    for (int cycle = 0; cycle < cycles; ++cycle) ASSERT_TRUE(reconnect()) << "cycle " << cycle;
    ASSERT_TRUE(WaitUntil([&] { return source.IsStreaming(); }, 30s));
    RunEvents(200ms);
    const TResources after = CountResources();
    Print("reconnects", cycles, before, after);
    EXPECT_LE(after.Threads, before.Threads) << "threads";
    EXPECT_LE(after.Descriptors, before.Descriptors) << "descriptors";
}

}  // namespace
