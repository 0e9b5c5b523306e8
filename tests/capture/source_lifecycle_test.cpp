#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "CaptureTestHelpers.h"
#include "GstVideoSource.h"

namespace {

int ThreadCount() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

long ResidentKilobytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

bool OpenGrabClose(TGstVideoSource& source, int position) {
    if (!source.Open(position)) return false;
    TFrameBitmap frame;
    const bool grabbed = WaitUntil([&] { return source.GrabFrame(frame); });
    source.Close();
    return grabbed && frame.Width() == 64;
}

TEST(SourceLifecycleTest, HundredOpenGrabCloseLeakNoThreadsNorMemory) {
    const int position = static_cast<int>(ListDevices({}).size());
    TGstVideoSource source(Sources({{"Pattern", "testsrc:64x48"}}));
    // Warm-up: plugins load, GLib's thread pool fills.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(OpenGrabClose(source, position));
    const int threadsBefore = ThreadCount();
    [[maybe_unused]] const long memoryBefore = ResidentKilobytes();
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(OpenGrabClose(source, position)) << "cycle " << i;
    // GLib keeps a couple of idle pool threads for reuse; they are no leak.
    EXPECT_LE(ThreadCount(), threadsBefore + 2);
#if !defined(__SANITIZE_ADDRESS__)
    // (AddressSanitizer holds freed memory back on purpose.)
    EXPECT_LT(ResidentKilobytes() - memoryBefore, 8 * 1024);
#endif
}

}  // namespace
