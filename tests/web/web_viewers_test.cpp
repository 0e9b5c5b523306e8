// Many viewers at once, some of them never reading: the snapshots keep
// their pace, memory stays bounded, the stalled viewers are dropped and the
// limit on viewers holds.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <regex>

#include "RawHttp.h"
#include "ServedSnap.h"

namespace {

// A raw connection that asks for the stream; `receiveBuffer` > 0 makes a
// viewer that stops reading fill up quickly.
int OpenStream(int port, int receiveBuffer = 0) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (receiveBuffer > 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    const std::string request = "GET /cam1.mjpg HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    if (send(fd, request.data(), request.size(), 0) != static_cast<ssize_t>(request.size())) {
        close(fd);
        return -1;
    }
    return fd;
}

int Viewers(const TServedSnap& snap, const TTempFolder& folder) {
    const std::string status = Curl("", snap.Url("/status.json"), folder).Body;
    std::smatch match;
    return std::regex_search(status, match, std::regex("\"viewers\":(\\d+)")) ? std::stoi(match[1])
                                                                              : -1;
}

TEST(WebViewers, FiftyViewersFiveStalled) {
    REQUIRE_TOOL("curl");
    TTempFolder folder;
    TServedSnap snap("WebMaxClients=50\n");
    ASSERT_TRUE(snap.WaitUntilServing());
    constexpr int kReaders = 45;
    constexpr int kStalled = 5;
    std::vector<int> readers;
    std::vector<int> stalled;
    for (int i = 0; i < kReaders; ++i) readers.push_back(OpenStream(snap.Port()));
    for (int i = 0; i < kStalled; ++i) stalled.push_back(OpenStream(snap.Port(), 4096));
    for (int fd : readers) ASSERT_GE(fd, 0);
    for (int fd : stalled) ASSERT_GE(fd, 0);

    std::atomic<bool> stop{false};
    std::vector<long> received(kReaders, 0);
    std::thread reading([&] {
        std::vector<pollfd> polled;
        for (int fd : readers) polled.push_back({fd, POLLIN, 0});
        char buffer[65536];
        while (!stop) {
            if (poll(polled.data(), polled.size(), 100) <= 0) continue;
            for (size_t i = 0; i < polled.size(); ++i)
                if (polled[i].revents & POLLIN) {
                    const ssize_t n = recv(polled[i].fd, buffer, sizeof buffer, 0);
                    if (n > 0) received[i] += n;
                }
        }
    });

    // All fifty are counted; a fifty-first is turned away.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(Viewers(snap, folder), kReaders + kStalled);
    EXPECT_EQ(Curl("--max-time 3", snap.Url("/cam1.mjpg"), folder).Status, 503);
    const long memoryBefore = snap.ResidentKb();
    const int snapshotsBefore = snap.Snapshots();
    const auto measuredFrom = std::chrono::steady_clock::now();

    // Within ten seconds of filling up, the stalled ones are gone.
    int viewers = -1;
    for (int i = 0; i < 120 && viewers != kReaders; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        viewers = Viewers(snap, folder);
    }
    EXPECT_EQ(viewers, kReaders);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const std::vector<long> receivedBefore = received;
    std::this_thread::sleep_for(std::chrono::seconds(2));
    stop = true;
    reading.join();

    // One snapshot a second went on the whole time (a second of slack for a loaded machine).
    const int snapshots = snap.Snapshots() - snapshotsBefore;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::steady_clock::now() - measuredFrom);
    EXPECT_GE(snapshots, seconds.count() - 1) << snap.Text();
    // Memory did not grow with what the stalled viewers left unread.
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer keeps up to 256 MB of freed memory aside on top.
    constexpr long kGrowthKb = (20 + 256) * 1024;
#else
    constexpr long kGrowthKb = 20 * 1024;
#endif
    EXPECT_LT(snap.ResidentKb() - memoryBefore, kGrowthKb);
    // The readers still get frames.
    for (int i = 0; i < kReaders; ++i) EXPECT_GT(received[i], receivedBefore[i]) << "reader " << i;
    // The stalled connections were closed by the server: after what was
    // buffered they end.
    for (int fd : stalled) {
        char buffer[65536];
        ssize_t n = 1;
        pollfd waiting{fd, POLLIN, 0};
        for (int i = 0; i < 200 && n > 0 && poll(&waiting, 1, 1000) > 0; ++i)
            n = recv(fd, buffer, sizeof buffer, 0);
        EXPECT_LE(n, 0);
        close(fd);
    }
    for (int fd : readers) close(fd);
}

}  // namespace

namespace {

int ViewersNow(int port) {
    std::string body;
    rawhttp::Exchange(port, rawhttp::Get("/status.json"), &body);
    std::smatch match;
    return std::regex_search(body, match, std::regex("\"viewers\":(\\d+)")) ? std::stoi(match[1])
                                                                            : -1;
}

TEST(WebViewers, AViewerThatStopsReadingIsDroppedWithinTenSecondsAtAnyRateAndSize) {
    struct TCase {
        const char* WebSection;
        const char* Source;
    };
    const TCase cases[] = {{"WebFps=1\n", "testsrc:320x240"}, {"WebFps=10\n", "testsrc:640x480"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.WebSection);
        TServedSnap snap(c.WebSection, {}, 1, c.Source);
        ASSERT_TRUE(snap.WaitUntilServing());
        // The system's usual buffers: they take many small frames before
        // anything fills.
        const int fd = rawhttp::Connect(snap.Port());
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(rawhttp::SendAll(fd, rawhttp::Get("/cam1.mjpg")));
        std::string body;
        ASSERT_EQ(rawhttp::StatusOf(rawhttp::ReadHead(fd, &body)), 200);
        ASSERT_EQ(ViewersNow(snap.Port()), 1);
        // From here on nothing is read.
        const auto stopped = std::chrono::steady_clock::now();
        int viewers = 1;
        while (viewers != 0 &&
               std::chrono::steady_clock::now() - stopped < std::chrono::seconds(10)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            viewers = ViewersNow(snap.Port());
        }
        EXPECT_EQ(viewers, 0);
        close(fd);
    }
}

TEST(WebViewers, ReadersAreKeptAtOneFrameASecond) {
    TServedSnap snap("WebFps=1\n", {}, 1, "testsrc:320x240");
    ASSERT_TRUE(snap.WaitUntilServing());
    const int fd = rawhttp::Connect(snap.Port());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(rawhttp::SendAll(fd, rawhttp::Get("/cam1.mjpg")));
    // Fifteen seconds of reading: the viewer stays and gets its frames.
    long received = 0;
    char buffer[65536];
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < end) {
        pollfd waiting{fd, POLLIN, 0};
        if (poll(&waiting, 1, 200) > 0) {
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            ASSERT_GT(n, 0) << "the server ended a viewer that reads";
            received += n;
        }
    }
    EXPECT_EQ(ViewersNow(snap.Port()), 1);
    EXPECT_GT(received, 10 * 1000);
    close(fd);
}

TEST(WebViewers, ClientsThatTrickleTheirRequestCannotHoldEverySlot) {
    TServedSnap snap;
    ASSERT_TRUE(snap.WaitUntilServing());
    // More connections than the server has slots, each sending part of a
    // request head and then a byte now and then.
    std::vector<int> tricklers;
    for (int i = 0; i < 100; ++i) {
        const int fd = rawhttp::Connect(snap.Port());
        if (fd < 0) break;
        rawhttp::SendAll(fd, "GET /cam1.jpg HTTP/1.1\r\nHost: 127.0.0.1\r\n");
        tricklers.push_back(fd);
    }
    std::atomic<bool> stop{false};
    std::thread trickle([&] {
        while (!stop) {
            for (int fd : tricklers) rawhttp::SendAll(fd, "X");
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    });
    // A good request gets its answer once the tricklers' heads are out of time.
    std::string body;
    const int fd = rawhttp::Connect(snap.Port());
    ASSERT_GE(fd, 0);
    rawhttp::SendAll(fd, rawhttp::Get("/cam1.jpg"));
    EXPECT_EQ(rawhttp::StatusOf(rawhttp::ReadHead(fd, &body, 20)), 200);
    close(fd);
    stop = true;
    trickle.join();
    int closed = 0;
    for (int trickler : tricklers) {
        closed += rawhttp::ClosedByServer(trickler, 12) ? 1 : 0;
        close(trickler);
    }
    EXPECT_EQ(closed, static_cast<int>(tricklers.size()));
}

}  // namespace
