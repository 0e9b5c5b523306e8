#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

#include "CaptureTestHelpers.h"
#include "GstVideoSource.h"
#include "TestCameraServer.h"

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

int FirstSourcePosition() {
    return static_cast<int>(ListDevices({}).size());
}

int FromEnvironment(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value ? std::atoi(value) : fallback;
}

class RtspCameraTest : public testing::TestWithParam<const char*> {};

TEST_P(RtspCameraTest, Streams) {
    TTestRtspServer server;
    ASSERT_NE(server.Port(), 0);
    TGstVideoSource source(Sources({{"Yard", server.Uri(GetParam())}}));
    ASSERT_TRUE(source.Open(FirstSourcePosition()));
    ASSERT_TRUE(WaitUntil([&] { return source.IsStreaming(); }, 60s)) << source.ProblemText();
    TFrameBitmap frame;
    ASSERT_TRUE(source.GrabFrame(frame));
    EXPECT_EQ(frame.Width(), 160);
    EXPECT_EQ(frame.Height(), 120);
    EXPECT_FALSE(source.Problem());
}

// The camera dies mid-stream and comes back on the same port: frames come
// back by themselves. FOTELLO_RECOVERY_CYCLES and FOTELLO_RECOVERY_GAP_MS
// make a longer measuring run; the figures are printed.
TEST_P(RtspCameraTest, ComesBackAfterTheServerRestarts) {
    const int cycles = FromEnvironment("FOTELLO_RECOVERY_CYCLES", 1);
    const auto gap = std::chrono::milliseconds(FromEnvironment("FOTELLO_RECOVERY_GAP_MS", 1000));
    auto server = std::make_unique<TTestRtspServer>();
    const int port = server->Port();
    ASSERT_NE(port, 0);
    TGstVideoSource source(Sources({{"Yard", server->Uri(GetParam())}}));
    ASSERT_TRUE(source.Open(FirstSourcePosition()));
    ASSERT_TRUE(WaitUntil([&] { return source.IsStreaming(); }, 60s)) << source.ProblemText();
    for (int cycle = 0; cycle < cycles; ++cycle) {
        server.reset();
        const auto killed = TClock::now();
        ASSERT_TRUE(WaitUntil([&] { return !source.IsStreaming(); }, 60s));
        const auto noticed = TClock::now();
        RunEvents(gap);
        server = std::make_unique<TTestRtspServer>(port);
        ASSERT_EQ(server->Port(), port);
        const auto restarted = TClock::now();
        bool frameCame = false;
        const QMetaObject::Connection watch =
            QObject::connect(&source, &TGstVideoSource::FrameArrived, [&] { frameCame = true; });
        ASSERT_TRUE(WaitUntil([&] { return frameCame && source.IsStreaming(); }, 60s))
            << "cycle " << cycle << ": " << source.ProblemText();
        const auto back = TClock::now();
        using std::chrono::duration_cast;
        using std::chrono::milliseconds;
        std::cout << "rtsp " << GetParam() << " cycle " << cycle << ": noticed after "
                  << duration_cast<milliseconds>(noticed - killed).count()
                  << " ms, first new frame " << duration_cast<milliseconds>(back - restarted).count()
                  << " ms after the restart\n";
        QObject::disconnect(watch);
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, RtspCameraTest, testing::Values("/h264", "/mjpeg"),
                         [](const auto& test) { return std::string(test.param + 1); });

}  // namespace
