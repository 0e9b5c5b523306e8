// JPEG straight to 4:2:0 planes, for the time-lapse encoder: checked against
// ffmpeg's own decoding of the same files into 4:2:0 planes.
#include <gtest/gtest.h>

#include <cmath>

#include "ImageFiles.h"
#include "JpegYuvReader.h"
#include "NaturalFrame.h"
#include "RunTool.h"
#include "TempFolder.h"

namespace {

constexpr int kWidth = 96, kHeight = 64;

// PSNR of one plane of `frame` against the same plane in a packed I420 block.
double PlanePsnr(const uint8_t* plane, int stride, const std::string& packed, size_t offset,
                 int width, int height) {
    double sum = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double d =
                plane[static_cast<size_t>(y) * stride + x] -
                static_cast<uint8_t>(packed[offset + static_cast<size_t>(y) * width + x]);
            sum += d * d;
        }
    const double mse = sum / (width * height);
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace

// Every sampling a camera or an editor writes comes out as the planes ffmpeg
// decodes (the 4:2:0 ones as stored, the others averaged down), greyscale
// with neutral chroma; what the reader cannot take as planes it declines,
// so the caller decodes it the ordinary way.
TEST(JpegYuvReader, SamplingsGiveThePlanesFfmpegDecodes) {
    REQUIRE_TOOL("cjpeg");
    REQUIRE_TOOL("ffmpeg");
    TTempFolder folder;
    const std::string bmp = folder.Path("source.bmp");
    TImageWriteSettings settings;
    WriteImageFile(bmp, NaturalFrame(kWidth, kHeight), TImageFormat::Bmp, settings);
    struct TCase {
        const char* Name;
        const char* CjpegOptions;
    };
    for (const TCase& c : {TCase{"4:2:0", "-sample 2x2"}, TCase{"4:2:2", "-sample 2x1"},
                           TCase{"4:4:0", "-sample 1x2"}, TCase{"4:4:4", "-sample 1x1"},
                           TCase{"progressive 4:2:0", "-sample 2x2 -progressive"},
                           TCase{"greyscale", "-grayscale"}}) {
        SCOPED_TRACE(c.Name);
        const std::string jpeg = folder.Path("picture.jpg");
        ASSERT_EQ(RunTool(std::string("cjpeg -quality 90 ") + c.CjpegOptions + " -outfile '" +
                          jpeg + "' '" + bmp + "'")
                      .ExitCode,
                  0);
        const std::vector<uint8_t> bytes = ReadBytes(jpeg);
        const auto frame = DecodeJpegToYuv420(bytes.data(), bytes.size(), kWidth, kHeight);
        ASSERT_TRUE(frame.has_value());
        ASSERT_EQ(frame->Width(), kWidth);
        ASSERT_EQ(frame->Height(), kHeight);

        const TToolRun planes = RunTool("ffmpeg -hide_banner -loglevel error -nostdin -i '" + jpeg +
                                        "' -f rawvideo -pix_fmt yuvj420p - 2>/dev/null");
        const size_t luma = size_t{kWidth} * kHeight, chroma = luma / 4;
        ASSERT_EQ(planes.Output.size(), luma + 2 * chroma);
        EXPECT_GT(PlanePsnr(frame->Y(), frame->LumaStride(), planes.Output, 0, kWidth, kHeight),
                  45);
        EXPECT_GT(PlanePsnr(frame->U(), frame->ChromaStride(), planes.Output, luma, kWidth / 2,
                            kHeight / 2),
                  40);
        EXPECT_GT(PlanePsnr(frame->V(), frame->ChromaStride(), planes.Output, luma + chroma,
                            kWidth / 2, kHeight / 2),
                  40);
    }

    // Declined: another size than asked for, a cut-off file, not a JPEG.
    const std::vector<uint8_t> bytes = ReadBytes(folder.Path("picture.jpg"));
    EXPECT_FALSE(DecodeJpegToYuv420(bytes.data(), bytes.size(), kWidth + 2, kHeight));
    EXPECT_FALSE(DecodeJpegToYuv420(bytes.data(), bytes.size() / 2, kWidth, kHeight));
    const std::vector<uint8_t> bmpBytes = ReadBytes(bmp);
    EXPECT_FALSE(DecodeJpegToYuv420(bmpBytes.data(), bmpBytes.size(), kWidth, kHeight));
}
