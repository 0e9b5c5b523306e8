#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QBuffer>
#include <QTemporaryDir>
#include <array>
#include <fstream>
#include <iterator>

#include "CaptureTestHelpers.h"
#include "GstVideoSource.h"
#include "MjpegTestServer.h"

namespace {

using namespace std::chrono_literals;

int FirstSourcePosition() {
    return static_cast<int>(ListDevices({}).size());
}

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(StreamRecoveryTest, MissingPictureIsPickedUpWhenItAppears) {
    QTemporaryDir dir;
    const auto path = std::filesystem::path(dir.path().toStdString()) / "later.png";
    TGstVideoSource source(Sources({{"Later", FileUri(path)}}));
    source.SetRetryInterval(100ms);
    ASSERT_TRUE(source.Open(FirstSourcePosition()));
    RunEvents(350ms);  // a few failed retries
    EXPECT_TRUE(source.IsActive());
    EXPECT_FALSE(source.IsStreaming());
    EXPECT_TRUE(source.PreviewFrame().IsEmpty());

    const QImage picture = KnownPicture(20, 10);
    ASSERT_TRUE(SavePictureAtomically(picture, path));
    ASSERT_TRUE(WaitUntil([&] { return source.IsStreaming(); }));
    TFrameBitmap frame;
    ASSERT_TRUE(source.GrabFrame(frame));
    EXPECT_EQ(frame.Width(), 20);
    EXPECT_EQ(frame.Height(), 10);
}

// A stream that reports a failure hands out no frame from that moment: its
// last frame under a fresh time would pass an old picture off as new.
TEST(StreamRecoveryTest, BrokenVideoGoesBlackHandsOutNoOldFrameAndComesBack) {
    QTemporaryDir dir;
    const auto path = std::filesystem::path(dir.path().toStdString()) / "clip.avi";
    ASSERT_TRUE(WriteTestVideo(path, 6, 64, 48));
    const std::string good = ReadAll(path);
    TGstVideoSource source(Sources({{"Clip", FileUri(path)}}));
    source.SetRetryInterval(100ms);
    ASSERT_TRUE(source.Open(FirstSourcePosition()));
    ASSERT_TRUE(WaitUntil([&] { return source.IsStreaming(); }));

    // The file is emptied in place: the next pass over it finds nothing.
    std::ofstream(path, std::ios::binary | std::ios::trunc).close();
    ASSERT_TRUE(WaitUntil([&] { return !source.IsStreaming(); }));
    EXPECT_TRUE(source.PreviewFrame().IsEmpty());
    EXPECT_TRUE(source.IsActive());
    TFrameBitmap frame;
    EXPECT_FALSE(source.GrabFrame(frame));
    RunEvents(300ms);  // retries fail on the empty file
    EXPECT_FALSE(source.IsStreaming());
    EXPECT_FALSE(source.GrabFrame(frame));

    const auto partial = path.string() + ".part";
    std::ofstream(partial, std::ios::binary) << good;
    std::filesystem::rename(partial, path);
    EXPECT_TRUE(WaitUntil([&] { return source.IsStreaming(); }));
    EXPECT_FALSE(source.PreviewFrame().IsEmpty());
    EXPECT_TRUE(source.GrabFrame(frame));
    EXPECT_EQ(frame.Width(), 64);
}

TEST(StreamRecoveryTest, NetworkCameraGoneAndBackComesBackInThePicture) {
    QImage picture(32, 24, QImage::Format_RGB888);
    picture.fill(QColor(200, 40, 90));
    TMjpegTestServer camera(picture);
    ASSERT_TRUE(camera.Start());
    const std::string uri = "http://127.0.0.1:" + std::to_string(camera.Port()) + "/video.mjpg";
    TGstVideoSource source(Sources({{"Door", uri}}));
    source.SetRetryInterval(100ms);
    ASSERT_TRUE(source.Open(FirstSourcePosition()));
    ASSERT_TRUE(WaitUntil([&] { return source.IsStreaming(); }));
    TFrameBitmap frame;
    ASSERT_TRUE(source.GrabFrame(frame));
    EXPECT_EQ(frame.Width(), 32);
    EXPECT_EQ(frame.Height(), 24);

    // Gone for certain: no frame from the moment the stream failed, long
    // before the silence of a quiet stream would count.
    const int port = camera.Port();
    camera.Stop();
    ASSERT_TRUE(WaitUntil([&] { return !source.IsStreaming(); }));
    EXPECT_FALSE(source.GrabFrame(frame));
    RunEvents(300ms);  // retries are refused
    EXPECT_FALSE(source.IsStreaming());
    EXPECT_FALSE(source.GrabFrame(frame));
    EXPECT_FALSE(source.IsLost());  // the silence rule has not run out yet

    ASSERT_TRUE(camera.Start(port));
    EXPECT_TRUE(WaitUntil([&] { return source.IsStreaming(); }));
    EXPECT_TRUE(source.GrabFrame(frame));
}

// The colour of a grabbed frame's first pixel, as red, green, blue.
std::array<int, 3> FirstPixel(const TFrameBitmap& frame) {
    const uint8_t* bgr = frame.Row(0);
    return {bgr[2], bgr[1], bgr[0]};
}

// A PNG file of `picture`, stored rather than compressed: its length is
// that of any other picture of its size.
QByteArray StoredPng(const QImage& picture) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG", 100);
    return bytes;
}

// Writes `bytes` into the file `path` names now, as an editor saving in
// place does: the same file, new bytes, a new modification time (set
// apart from the old one, which the file system may hold only coarsely).
void RewriteInPlace(const QByteArray& bytes, const std::filesystem::path& path) {
    const auto before = std::filesystem::last_write_time(path);
    std::ofstream(path, std::ios::binary | std::ios::in | std::ios::out)
        .write(bytes.constData(), bytes.size());
    std::filesystem::last_write_time(path, before + 2s);
}

// A still picture is a camera whose picture changes when its file does:
// replaced or written anew in place, it is read again; deleted, it is lost
// as a camera is, with the reason; back, it is read again.
TEST(StreamRecoveryTest, StillPictureFollowsItsFile) {
    QTemporaryDir dir;
    const auto path = std::filesystem::path(dir.path().toStdString()) / "still.png";
    ASSERT_TRUE(SavePictureAtomically(KnownPicture(20, 10), path));
    TGstVideoSource source(Sources({{"Still", FileUri(path)}}));
    source.SetRetryInterval(100ms);
    source.SetStallTimeout(2s);  // looks at the file every half second
    source.SetLostAfter(500ms);
    ASSERT_TRUE(source.Open(FirstSourcePosition()));
    ASSERT_TRUE(WaitUntil([&] { return source.IsStreaming(); }));
    TFrameBitmap frame;
    ASSERT_TRUE(source.GrabFrame(frame));
    EXPECT_EQ(frame.Width(), 20);

    // Replaced by another picture under the same name.
    QImage red(30, 16, QImage::Format_RGB888);
    red.fill(QColor(250, 0, 0));
    const auto partial = path.string() + ".part";
    std::ofstream(partial, std::ios::binary) << StoredPng(red).toStdString();
    std::filesystem::rename(partial, path);
    ASSERT_TRUE(WaitUntil([&] { return source.GrabFrame(frame) && frame.Width() == 30; }, 60s));
    EXPECT_EQ(FirstPixel(frame), (std::array<int, 3>{250, 0, 0}));

    // Written anew in place, to the same length.
    QImage blue = red;
    blue.fill(QColor(0, 0, 250));
    const auto length = std::filesystem::file_size(path);
    RewriteInPlace(StoredPng(blue), path);
    ASSERT_EQ(std::filesystem::file_size(path), length);
    EXPECT_TRUE(WaitUntil(
        [&] {
            return source.GrabFrame(frame) && FirstPixel(frame) == std::array<int, 3>{0, 0, 250};
        },
        60s));

    // Deleted: no frame from then on, lost once the silence rule runs out.
    std::filesystem::remove(path);
    ASSERT_TRUE(WaitUntil([&] { return !source.IsStreaming(); }, 60s));
    EXPECT_FALSE(source.GrabFrame(frame));
    EXPECT_EQ(source.ProblemText(), "Still: the file is gone \u2014 retrying");
    EXPECT_TRUE(WaitUntil([&] { return source.IsLost(); }, 60s));
    RunEvents(300ms);  // retries find no file
    EXPECT_FALSE(source.GrabFrame(frame));
    EXPECT_EQ(source.ProblemText(), "Still: the file is gone \u2014 retrying");

    // Back.
    ASSERT_TRUE(SavePictureAtomically(KnownPicture(12, 8), path));
    ASSERT_TRUE(WaitUntil([&] { return source.IsStreaming(); }, 60s));
    EXPECT_TRUE(source.GrabFrame(frame));
    EXPECT_EQ(frame.Width(), 12);
    EXPECT_FALSE(source.IsLost());
    EXPECT_TRUE(WaitUntil([&] { return source.ProblemText().empty(); })) << source.ProblemText();
}

// A listening socket on the loopback that accepts connections and never
// answers: a network camera that hangs.
class TSilentServer {
  public:
    TSilentServer() {
        Listener_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(Listener_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            listen(Listener_, 8) == 0 &&
            getsockname(Listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            Port_ = ntohs(address.sin_port);
    }
    ~TSilentServer() {
        for (int client : Clients_) close(client);
        close(Listener_);
    }
    int Port() const { return Port_; }
    int Accepted() {
        for (int client; (client = accept(Listener_, nullptr, nullptr)) >= 0;)
            Clients_.push_back(client);
        return static_cast<int>(Clients_.size());
    }

  private:
    int Listener_ = -1;
    int Port_ = 0;
    std::vector<int> Clients_;
};

class SilentNetworkCameraTest : public testing::TestWithParam<const char*> {};

TEST_P(SilentNetworkCameraTest, IsReopenedAndClosesPromptly) {
    TSilentServer server;
    ASSERT_NE(server.Port(), 0);
    const std::string uri =
        std::string(GetParam()) + "://127.0.0.1:" + std::to_string(server.Port()) + "/video";
    TGstVideoSource source(Sources({{"Hanging", uri}}));
    source.SetRetryInterval(100ms);
    source.SetStallTimeout(300ms);
    ASSERT_TRUE(source.Open(FirstSourcePosition()));
    EXPECT_TRUE(WaitUntil([&] { return server.Accepted() >= 2; }))
        << "connections: " << server.Accepted();
    EXPECT_TRUE(source.IsActive());
    EXPECT_FALSE(source.IsStreaming());
    const auto start = std::chrono::steady_clock::now();
    source.Close();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s) << "Close waited for the network";
}

INSTANTIATE_TEST_SUITE_P(Schemes, SilentNetworkCameraTest, testing::Values("http", "rtsp"),
                         [](const testing::TestParamInfo<const char*>& row) { return std::string(row.param); });

}  // namespace
