#include <gtest/gtest.h>

#include "ParamNames.h"
#include "SourceUri.h"

namespace {

struct TUriCase {
    const char* Text;
    bool Valid;
    TSourceKind Kind;
    int Width;
    int Height;
    const char* Uri;  // what the decoder is given
};
void PrintTo(const TUriCase& c, std::ostream* os) { *os << c.Text; }

class SourceUriTest : public testing::TestWithParam<TUriCase> {};

TEST_P(SourceUriTest, ReadsTheForm) {
    const TUriCase& c = GetParam();
    const auto parsed = ParseSourceUri(c.Text);
    ASSERT_EQ(parsed.has_value(), c.Valid) << c.Text;
    if (!parsed) return;
    EXPECT_EQ(parsed->Kind, c.Kind);
    if (c.Kind == TSourceKind::TestPattern) {
        EXPECT_EQ(parsed->Width, c.Width);
        EXPECT_EQ(parsed->Height, c.Height);
    } else {
        EXPECT_EQ(parsed->Uri, c.Uri);
    }
}

constexpr auto kTest = TSourceKind::TestPattern;
constexpr auto kFile = TSourceKind::File;
constexpr auto kNet = TSourceKind::Network;

INSTANTIATE_TEST_SUITE_P(
    Forms, SourceUriTest,
    testing::Values(
        TUriCase{"testsrc:", true, kTest, 640, 480, ""},
        TUriCase{"testsrc:320x240", true, kTest, 320, 240, ""},
        TUriCase{"TestSrc:176X144", true, kTest, 176, 144, ""},
        TUriCase{"testsrc:16x4096", true, kTest, 16, 4096, ""},
        TUriCase{"testsrc:15x240", false, kTest, 0, 0, ""},
        TUriCase{"testsrc:320x4097", false, kTest, 0, 0, ""},
        TUriCase{"testsrc:320", false, kTest, 0, 0, ""},
        TUriCase{"testsrc:x240", false, kTest, 0, 0, ""},
        TUriCase{"testsrc:320x240x3", false, kTest, 0, 0, ""},
        TUriCase{"testsrc:-320x240", false, kTest, 0, 0, ""},
        TUriCase{"testsrc:320x240 ! fakesink", false, kTest, 0, 0, ""},
        TUriCase{"file:///home/me/cam.png", true, kFile, 0, 0, "file:///home/me/cam.png"},
        TUriCase{"FILE:///v/loop.mp4", true, kFile, 0, 0, "file:///v/loop.mp4"},
        TUriCase{"rtsp://user:secret@10.0.0.5/stream", true, kNet, 0, 0,
                 "rtsp://user:secret@10.0.0.5/stream"},
        TUriCase{"http://cam.local/mjpg/video.mjpg", true, kNet, 0, 0,
                 "http://cam.local/mjpg/video.mjpg"},
        TUriCase{"HTTPS://cam.local/x", true, kNet, 0, 0, "https://cam.local/x"},
        TUriCase{"http://", false, kNet, 0, 0, ""}, TUriCase{"file://", false, kFile, 0, 0, ""},
        TUriCase{"v4l2src device=/dev/video0", false, kNet, 0, 0, ""},
        TUriCase{"/home/me/cam.png", false, kFile, 0, 0, ""},
        TUriCase{"ftp://host/file.png", false, kNet, 0, 0, ""}, TUriCase{"", false, kNet, 0, 0, ""},
        TUriCase{"http://cam.local/a\nb", false, kNet, 0, 0, ""}),
    [](const testing::TestParamInfo<TUriCase>& row) { return ReadableCaseName(row.param.Text, row.index); });

}  // namespace
