#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <fstream>
#include <gst/pbutils/pbutils.h>

#include "CaptureTestHelpers.h"
#include "GstVideoSource.h"
#include "JpegFrameSize.h"
#include "SourceProblem.h"
#include "StreamErrorProblem.h"
#include "SourceUri.h"
#include "TempFolder.h"
#include "TestCameraServer.h"

namespace {

using namespace std::chrono_literals;
using K = TSourceProblemKind;

std::string JpegBytes(int width, int height) {
    QImage picture(width, height, QImage::Format_RGB888);
    picture.fill(QColor(30, 160, 220));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPG", 90);
    return buffer.data().toStdString();
}

// A small JPEG whose frame header claims `width` x `height`.
std::string JpegClaiming(int width, int height) {
    std::string bytes = JpegBytes(16, 16);
    const size_t frame = bytes.find("\xFF\xC0");
    if (frame == std::string::npos) return {};
    bytes[frame + 5] = static_cast<char>(height >> 8);
    bytes[frame + 6] = static_cast<char>(height & 255);
    bytes[frame + 7] = static_cast<char>(width >> 8);
    bytes[frame + 8] = static_cast<char>(width & 255);
    return bytes;
}

std::string WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

int FirstSourcePosition() {
    return static_cast<int>(ListDevices({}).size());
}

TEST(SourceProblemText, ReadsAsTheUserSeesIt) {
    struct Case {
        TSourceProblem Problem;
        bool Retrying;
        const char* Text;
    } cases[] = {
        {{K::ConnectionRefused, {}}, true,
         "Cannot connect to Front door: connection refused \u2014 retrying"},
        {{K::ConnectionRefused, {}}, false, "Cannot connect to Front door: connection refused"},
        {{K::UnknownHost, {}}, true, "Cannot connect to Front door: unknown host \u2014 retrying"},
        {{K::NotVideo, {}}, true, "Front door: not a video stream"},
        {{K::AuthenticationFailed, {}}, true, "Front door: authentication failed"},
        {{K::TooLarge, "27000 x 27000"}, false,
         "Front door: the picture is too large (27000 x 27000)"},
        {{K::NoPictures, "for 10 seconds"}, true,
         "Front door: no picture for 10 seconds \u2014 retrying"},
        {{K::NotASource, {}}, true, "Front door: not a source URI"},
        {{K::FileGone, {}}, true, "Front door: the file is gone \u2014 retrying"},
        {{}, true, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DescribeSourceProblem("Front door", c.Problem, c.Retrying), c.Text);
    EXPECT_TRUE(IsFinal({K::ConnectionRefused, {}}));
    EXPECT_TRUE(IsFinal({K::UnknownHost, {}}));
    EXPECT_TRUE(IsFinal({K::NotVideo, {}}));
    EXPECT_TRUE(IsFinal({K::NotASource, {}}));
    EXPECT_FALSE(IsFinal({K::NoPictures, {}}));
    EXPECT_FALSE(IsFinal({K::NoAnswer, {}}));
    EXPECT_FALSE(IsFinal({K::FileGone, {}}));  // it may come back
}

TEST(StreamMessageProblemTest, AMissingDecoderStopsOnlyThePictures) {
    EnsureGStreamer();
    gst_pb_utils_init();
    GstElement* element = gst_element_factory_make("fakesrc", nullptr);
    ASSERT_NE(element, nullptr);
    const std::pair<const char*, K> cases[] = {
        {"text/html", K::NotVideo},
        {"video/x-unknown-codec", K::NotVideo},
        {"audio/x-unknown-codec", K::None},
        {"subpicture/x-dvd", K::None},
    };
    for (const auto& [caps, kind] : cases) {
        GstCaps* missing = gst_caps_from_string(caps);
        GstMessage* message = gst_missing_decoder_message_new(element, missing);
        EXPECT_EQ(ProblemFromStreamMessage(message).Kind, kind) << caps;
        gst_message_unref(message);
        gst_caps_unref(missing);
    }
    gst_object_unref(gst_object_ref_sink(element));
}

TEST(MaskUriPasswordTest, HidesOnlyThePassword) {
    const std::pair<const char*, const char*> cases[] = {
        {"rtsp://admin:secret@10.0.0.5:554/live", "rtsp://admin:****@10.0.0.5:554/live"},
        {"http://me:p@ss@cam/video.mjpg", "http://me:****@cam/video.mjpg"},
        {"http://me@cam/video.mjpg", "http://me@cam/video.mjpg"},
        {"http://cam/a:b@c", "http://cam/a:b@c"},
        {"testsrc:320x240", "testsrc:320x240"},
        {"file:///tmp/a.png", "file:///tmp/a.png"},
    };
    for (const auto& [uri, shown] : cases) EXPECT_EQ(MaskUriPassword(uri), shown) << uri;
}

TEST(JpegFrameSizeTest, ReadsTheFrameHeaderOrNothing) {
    const std::string real = JpegBytes(37, 23);
    const auto size =
        JpegFrameSize(reinterpret_cast<const uint8_t*>(real.data()), real.size());
    ASSERT_TRUE(size);
    EXPECT_EQ(size->Width, 37);
    EXPECT_EQ(size->Height, 23);
    const std::string huge = JpegClaiming(27000, 27000);
    const auto claimed = JpegFrameSize(reinterpret_cast<const uint8_t*>(huge.data()), huge.size());
    ASSERT_TRUE(claimed);
    EXPECT_EQ(claimed->Width, 27000);
    // Cut anywhere before the frame header, or not a JPEG: nothing.
    const size_t frame = real.find("\xFF\xC0");
    for (size_t cut = 0; cut < frame + 9; ++cut)
        EXPECT_FALSE(JpegFrameSize(reinterpret_cast<const uint8_t*>(real.data()), cut)) << cut;
    const std::string png = "\x89PNG\r\n\x1a\n....";
    EXPECT_FALSE(JpegFrameSize(reinterpret_cast<const uint8_t*>(png.data()), png.size()));
}

// What a running source says about a network camera that fails in one way.
class NetworkProblemTest : public testing::Test {
  protected:
    TSourceProblem ProblemOf(const std::string& uri) {
        TGstVideoSource source(Sources({{"Front door", uri}}));
        source.SetRetryInterval(200ms);
        source.SetStallTimeout(1500ms);
        EXPECT_TRUE(source.Open(FirstSourcePosition()));
        WaitUntil([&] { return bool(source.Problem()); }, 60s);
        EXPECT_FALSE(source.IsStreaming());
        TFrameBitmap frame;
        EXPECT_FALSE(source.GrabFrame(frame));
        return source.Problem();
    }

    TTempFolder Folder;
};

TEST_F(NetworkProblemTest, EachFailureHasItsReason) {
    const std::string picture = WriteFile(Folder.Path("door.jpg"), JpegBytes(32, 24));
    const std::string huge = WriteFile(Folder.Path("huge.jpg"), JpegClaiming(27000, 27000));
    int closedPort = 0;
    {
        TTestCameraServer gone("mjpeg", picture);
        closedPort = gone.Port();
    }
    ASSERT_NE(closedPort, 0);
    const std::string closed = "http://127.0.0.1:" + std::to_string(closedPort) + "/video";
    EXPECT_EQ(ProblemOf(closed).Kind, K::ConnectionRefused);
    EXPECT_EQ(ProblemOf("rtsp://127.0.0.1:" + std::to_string(closedPort) + "/live").Kind,
              K::ConnectionRefused);
    const K unknownHost = ProblemOf("http://no-such-camera.invalid/video").Kind;
    // Without a name server the look-up cannot even say that the name is unknown.
    EXPECT_TRUE(unknownHost == K::UnknownHost || unknownHost == K::CannotConnect);

    struct Case {
        const char* Mode;
        std::string Picture;
        const char* Credentials;
        K Expected;
    } cases[] = {
        {"mjpeg", picture, "door:opensesame", K::AuthenticationFailed},
        {"jpeg", picture, "door:opensesame", K::AuthenticationFailed},
        {"html", "", "", K::NotVideo},
        {"garbage", "", "", K::NotVideo},
        {"badstatus", "", "", K::NotVideo},
        {"hugeheaders", "", "", K::NotVideo},
        {"stall", "", "", K::NoPictures},
        {"jpeg", huge, "", K::TooLarge},
        {"mjpeg", huge, "", K::TooLarge},
    };
    for (const Case& c : cases) {
        TTestCameraServer server(c.Mode, c.Picture, c.Credentials);
        ASSERT_NE(server.Port(), 0) << c.Mode;
        const TSourceProblem problem = ProblemOf(server.Uri());
        EXPECT_EQ(problem.Kind, c.Expected) << c.Mode << " " << c.Credentials << " "
                                            << DescribeSourceProblem("camera", problem, false);
        if (c.Expected == K::TooLarge) {
            EXPECT_EQ(problem.Detail, "27000 x 27000");
        }
    }
}

TEST_F(NetworkProblemTest, RightPasswordStreamsAndTheReasonGoesWhenFramesCome) {
    const std::string picture = WriteFile(Folder.Path("door.jpg"), JpegBytes(32, 24));
    for (const char* mode : {"mjpeg", "jpeg"}) {
        TTestCameraServer server(mode, picture, "door:opensesame");
        const std::string uri = "http://door:opensesame@127.0.0.1:" +
                                std::to_string(server.Port()) + "/video";
        TGstVideoSource source(Sources({{"Front door", uri}}));
        ASSERT_TRUE(source.Open(FirstSourcePosition()));
        ASSERT_TRUE(WaitUntil([&] { return source.IsStreaming(); }, 60s)) << mode;
        EXPECT_FALSE(source.Problem()) << mode;
        TFrameBitmap frame;
        ASSERT_TRUE(source.GrabFrame(frame));
        EXPECT_EQ(frame.Width(), 32);
    }
}

TEST_F(NetworkProblemTest, LostCameraHandsOutNoOldFrameAndSaysWhy) {
    const std::string picture = WriteFile(Folder.Path("door.jpg"), JpegBytes(32, 24));
    auto server = std::make_unique<TTestCameraServer>("mjpeg", picture);
    TGstVideoSource source(Sources({{"Front door", server->Uri()}}));
    source.SetRetryInterval(200ms);
    source.SetLostAfter(1s);
    ASSERT_TRUE(source.Open(FirstSourcePosition()));
    ASSERT_TRUE(WaitUntil([&] { return source.IsStreaming(); }, 60s));
    // Frames keep coming, so it is not lost (a slow start may have counted).
    EXPECT_TRUE(WaitUntil([&] { return !source.IsLost(); }, 60s));
    server.reset();
    ASSERT_TRUE(WaitUntil([&] { return source.Problem().Kind == K::ConnectionRefused; }, 60s));
    EXPECT_EQ(source.ProblemText(),
              "Cannot connect to Front door: connection refused \u2014 retrying");
    // No old frame from the moment the failure is known; lost once silent.
    TFrameBitmap frame;
    EXPECT_FALSE(source.GrabFrame(frame));
    EXPECT_TRUE(WaitUntil([&] { return source.IsLost(); }, 60s));
    EXPECT_FALSE(source.GrabFrame(frame));
    source.Close();
    EXPECT_FALSE(source.IsLost());
}

// A camera that never sends a frame counts as lost too, once it has been
// silent for as long since it was chosen.
TEST_F(NetworkProblemTest, SourceWithoutAnyFrameIsLostAfterItsSilence) {
    int closedPort = 0;
    { closedPort = TTestCameraServer("mjpeg").Port(); }
    TGstVideoSource source(
        Sources({{"Front door", "http://127.0.0.1:" + std::to_string(closedPort) + "/video"}}));
    source.SetLostAfter(1s);
    ASSERT_TRUE(source.Open(FirstSourcePosition()));
    ASSERT_TRUE(WaitUntil([&] { return source.IsLost(); }, 60s));
    TFrameBitmap frame;
    EXPECT_FALSE(source.GrabFrame(frame));
}

}  // namespace
