// The server in this process, fed as the programs feed it: the written
// output served with its file's time, a lost camera's status and stream, and
// a stream that ends with its login's nonce.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QImage>
#include <atomic>
#include <thread>

#include "JpegWriter.h"
#include "RawHttp.h"
#include "ServedSnap.h"
#include "WebServer.h"

namespace {

TFrameBitmap Filled(int width, int height, uint8_t shade) {
    TFrameBitmap frame(width, height);
    std::fill(frame.Bits(), frame.Bits() + frame.ByteCount(), shade);
    return frame;
}

std::string JpegOf(const TFrameBitmap& frame) {
    const std::vector<uint8_t> bytes = EncodeJpeg(frame, 90);
    return {bytes.begin(), bytes.end()};
}

// The first part of a stream as a picture; null when none came in `seconds`.
QImage FirstFrame(int port, int seconds) {
    const int fd = rawhttp::Connect(port);
    rawhttp::SendAll(fd, rawhttp::Get("/cam1.mjpg"));
    std::string got;
    rawhttp::ReadHead(fd, &got, seconds);
    char buffer[65536];
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    size_t length = 0;
    size_t body = std::string::npos;
    while (std::chrono::steady_clock::now() < end) {
        if (body == std::string::npos && (body = got.find("\r\n\r\n")) != std::string::npos) {
            const size_t at = got.find("Content-Length: ");
            length = std::stoul(got.substr(at + 16));
            body += 4;
        }
        if (body != std::string::npos && got.size() >= body + length) break;
        pollfd waiting{fd, POLLIN, 0};
        if (poll(&waiting, 1, 100) > 0) {
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            got.append(buffer, static_cast<size_t>(n));
        }
    }
    close(fd);
    if (body == std::string::npos || got.size() < body + length) return {};
    return QImage::fromData(QByteArray(got.data() + body, static_cast<qsizetype>(length)), "JPG");
}

class WebServerInProcess : public ::testing::Test {
  protected:
    void Start(TWebServerConfig config = {}) {
        config.Port = 0;
        std::string error;
        ASSERT_TRUE(Server.Start(config, &error)) << error;
    }
    TWebServer Server;
    TTempFolder Folder;
};

TEST_F(WebServerInProcess, TheWrittenOutputIsServedWithItsFilesTime) {
    Start();
    // The server starts after the output was written (a restart, capture
    // stopped): the file as it is, and when it was written.
    const std::string output = Folder.Path("out.jpg");
    const std::string jpeg = JpegOf(Filled(32, 24, 90));
    WriteBytes(output, jpeg);
    timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, output.c_str(), times, 0), 0);
    EXPECT_EQ(
        Curl("", "http://127.0.0.1:" + std::to_string(Server.Port()) + "/cam1.jpg", Folder).Status,
        503);
    ASSERT_TRUE(Server.Camera(1).PictureFileWritten(output));
    const TCurlAnswer answer =
        Curl("", "http://127.0.0.1:" + std::to_string(Server.Port()) + "/cam1.jpg", Folder);
    EXPECT_EQ(answer.Status, 200);
    EXPECT_EQ(answer.Body, jpeg);
    EXPECT_EQ(HeaderValue(answer.Headers, "Last-Modified"), "Tue, 14 Nov 2023 22:13:20 GMT");
    EXPECT_FALSE(Server.Camera(1).PictureFileWritten(Folder.Path("missing.jpg")));
    EXPECT_FALSE(Server.Camera(1).PictureFileWritten("/dev/zero"));
    EXPECT_EQ(
        Curl("", "http://127.0.0.1:" + std::to_string(Server.Port()) + "/cam1.jpg", Folder).Body,
        jpeg);
}

TEST_F(WebServerInProcess, ALostCameraShowsWhatItsOutputShows) {
    Start();
    TWebCamera& camera = Server.Camera(1);
    TWebCameraStatus running;
    running.Name = "Garden";
    running.State = "running";
    camera.SetStatus(running);
    const std::string alternative = Folder.Path("out.jpg");
    WriteBytes(alternative, JpegOf(Filled(160, 120, 230)));
    const std::string status = "http://127.0.0.1:" + std::to_string(Server.Port()) + "/status.json";
    struct TCycle {
        bool AlternativeWritten;  // this cycle wrote the alternative picture
        bool AlternativeActive;   // what status.json says after it
        int Shade;                // the stream's frame, about
    };
    // Lost without an alternative, then with it written once and kept while
    // the loss lasts.
    const TCycle lostWithout[] = {{false, false, 48}, {false, false, 48}};
    const TCycle lostWith[] = {{true, true, 230}, {false, true, 230}, {false, true, 230}};
    for (const auto& cycles : {std::vector<TCycle>(std::begin(lostWithout), std::end(lostWithout)),
                               std::vector<TCycle>(std::begin(lostWith), std::end(lostWith))}) {
        camera.SetStatus(running);
        for (const TCycle& c : cycles) {
            camera.ShowLost("source \"/home/someone/pictures/still.jpg\" cannot be read",
                            c.AlternativeWritten, alternative);
            const std::string json = Curl("", status, Folder).Body;
            EXPECT_NE(json.find("\"state\":\"lost\""), std::string::npos) << json;
            EXPECT_NE(json.find(std::string("\"alternativeActive\":") +
                                (c.AlternativeActive ? "true" : "false")),
                      std::string::npos)
                << json;
            // Remote viewers see the picture's name, not where it lies here.
            EXPECT_NE(json.find("\"lostReason\":\"source \\\"still.jpg\\\" cannot be read\""),
                      std::string::npos)
                << json;
            // A new viewer gets a frame at once, of the output's size (nobody
            // watched the live frames).
            const QImage frame = FirstFrame(Server.Port(), 5);
            ASSERT_FALSE(frame.isNull());
            EXPECT_EQ(frame.size(), QSize(160, 120));
            // The bottom right corner is clear of the "camera lost" text.
            EXPECT_NEAR(qGray(frame.pixel(150, 110)), c.Shade, 6);
        }
    }
    // Running again: the live frames are shown, the loss forgotten.
    camera.SetStatus(running);
    const std::string json = Curl("", status, Folder).Body;
    EXPECT_NE(json.find("\"state\":\"running\""), std::string::npos) << json;
}

TEST_F(WebServerInProcess, AStreamEndsWhenItsLoginsNonceExpires) {
    TWebServerConfig config;
    config.User = "viewer";
    config.Password = "pw";
    config.NonceLife = std::chrono::seconds(3);
    Start(config);
    std::atomic<bool> stop{false};
    std::thread feeder([&] {
        for (int i = 0; !stop; ++i) {
            Server.Camera(1).OfferFrame(Filled(64, 48, static_cast<uint8_t>(i)), 80);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    const std::string challenge = rawhttp::Exchange(Server.Port(), rawhttp::Get("/cam1.mjpg"));
    const std::string nonce = rawhttp::Challenge(challenge, "nonce");
    const int fd = rawhttp::Connect(Server.Port());
    rawhttp::SendAll(fd, rawhttp::Get("/cam1.mjpg", rawhttp::DigestAuthorization(
                                                        "viewer", "pw", "Fotello", nonce,
                                                        rawhttp::Challenge(challenge, "opaque"),
                                                        "/cam1.mjpg", 1)));
    EXPECT_EQ(rawhttp::StatusOf(rawhttp::ReadHead(fd)), 200);
    // The stream flows, then ends with the nonce (three seconds).
    EXPECT_TRUE(rawhttp::ClosedByServer(fd, 8));
    close(fd);
    stop = true;
    feeder.join();
}

}  // namespace
