// The colours of a time-lapse video, measured by an independent reader:
// ffmpeg decodes the video and compares each frame with its source picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <regex>

#include "ImageFiles.h"
#include "NaturalFrame.h"
#include "RunTool.h"
#include "TempFolder.h"
#include "TimeLapseEncoder.h"

namespace {

// A smooth colour field under saturated squares of 8 x 8 pixels: sharp
// colour edges, which a second subsampling blurs, on content the encoder
// keeps well. The squares change colour every few frames.
TFrameBitmap ColourfulPicture(int width, int height, int index) {
    static const uint8_t colours[6][3] = {{0, 0, 230},   {0, 200, 0},   {220, 0, 0},
                                          {0, 210, 230}, {230, 0, 200}, {220, 200, 0}};
    TFrameBitmap frame(width, height, 24);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = frame.Row(y) + x * 3;
            p[0] = static_cast<uint8_t>(200 - 150 * x / width);
            p[1] = static_cast<uint8_t>(60 + 150 * y / height);
            p[2] = static_cast<uint8_t>(40 + 170 * x / width);
            const int col = x / 8, row = y / 8;
            if ((col + row) % 3 == 0)
                std::copy_n(colours[(col * 7 + row * 3 + index / 4) % 6], 3, p);
        }
    return frame;
}

struct TPsnr {
    double Y = 0, U = 0, V = 0;
};

// ffmpeg's PSNR of each plane, over all frames, of the video against the
// numbered pictures it was made of. Both sides are compared as full-range
// planes, which is what a JPEG holds: the video's planes are brought there
// by ffmpeg's own range conversion, whatever range they are in.
TPsnr MeasurePsnr(const std::string& video, const std::string& picturePattern) {
    const TToolRun run = RunTool(
        "ffmpeg -hide_banner -nostdin -i '" + video + "' -framerate 25 -i '" + picturePattern +
        "' -lavfi '[0:v]scale=out_range=pc,format=yuvj420p[video];"
        "[1:v]scale=out_range=pc,format=yuvj420p[pictures];[video][pictures]psnr' -f null -");
    TPsnr psnr;
    std::smatch m;
    if (std::regex_search(run.Output, m, std::regex(R"(PSNR y:([\d.]+) u:([\d.]+) v:([\d.]+))")))
        psnr = {std::stod(m[1]), std::stod(m[2]), std::stod(m[3])};
    else
        ADD_FAILURE() << run.Output;
    return psnr;
}

// What ffprobe says of the video's first stream.
std::string StreamColours(const std::string& video) {
    return RunTool(
               "ffprobe -v error -select_streams v -show_entries "
               "stream=pix_fmt,color_range,color_space,chroma_location -of compact '" +
               video + "'")
        .Output;
}

}  // namespace

// A video shows the pictures' colours as faithfully as their own files
// hold them: a JPEG's planes and any other picture (converted once) go to
// the encoder in the limited range that cameras, phones and browsers
// expect, and the video says which range and matrix its planes use, so
// players show them as the pictures were.
TEST(TimeLapseColour, ChromaOfJpegAndPngPicturesSurvivesTheVideo) {
    REQUIRE_TOOL("ffmpeg");
    REQUIRE_TOOL("ffprobe");
    TTempFolder folder;
    // The least each plane keeps, in dB, measured in full range: ffmpeg's
    // libx264 from the same JPEG files gives 44.8, 40.5 and 40.2. A PNG is
    // measured against ffmpeg's own conversion, whose chroma filter differs
    // from the box average. A camera's scene kept 39.5, 46.4 and 47.2 when
    // the video was full range; limited range must lose no more than 0.5.
    struct TCase {
        const char* Name;
        const char* Extension;
        TImageFormat Format;
        TFrameBitmap (*Picture)(int index);
        double MinLuma, MinChroma;
    };
    const auto colourful = [](int index) { return ColourfulPicture(96, 64, index); };
    // A camera's scene with its sensor noise, at a camera's size.
    const auto natural = [](int index) { return NaturalFrame(352, 288, 1000 + index); };
    for (const TCase& c : {TCase{"colourful", "jpg", TImageFormat::Jpeg, colourful, 43, 39.5},
                           TCase{"colourful", "png", TImageFormat::Png, colourful, 43, 36.5},
                           TCase{"natural", "jpg", TImageFormat::Jpeg, natural, 39, 45.8}}) {
        SCOPED_TRACE(std::string(c.Name) + " " + c.Extension);
        std::vector<std::string> pictures;
        TImageWriteSettings settings;
        settings.Quality = 95;
        for (int i = 0; i < 12; ++i) {
            char name[48];
            std::snprintf(name, sizeof name, "%s%02d.%s", c.Name, i, c.Extension);
            pictures.push_back(folder.Path(name));
            WriteImageFile(pictures.back(), c.Picture(i), c.Format, settings);
        }
        const std::string video = folder.Path(std::string(c.Name) + "-" + c.Extension + ".mp4");
        std::atomic<bool> cancel{false};
        const TTimeLapseResult result = MakeTimeLapse(
            {pictures, 25, TVideoSize::AsCaptured, TVideoFormat::Mp4H264, video}, {}, cancel);
        ASSERT_TRUE(result.Ok) << result.Error;

        const TPsnr psnr =
            MeasurePsnr(video, folder.Path(std::string(c.Name) + "%02d." + c.Extension));
        EXPECT_GT(psnr.Y, c.MinLuma);
        EXPECT_GT(psnr.U, c.MinChroma);
        EXPECT_GT(psnr.V, c.MinChroma);

        const std::string stream = StreamColours(video);
        EXPECT_NE(stream.find("pix_fmt=yuv420p|"), std::string::npos) << stream;
        EXPECT_NE(stream.find("color_range=tv"), std::string::npos) << stream;
        EXPECT_NE(stream.find("color_space=smpte170m"), std::string::npos) << stream;
    }
}

// Black, white and grey come out at the limited range's own levels (Y 16,
// 235 and between, chroma 128), in both formats: planes flagged as limited
// but holding full-range values would show as too much contrast.
TEST(TimeLapseColour, BlackAndWhiteAreAtTheLimitedRangesLevels) {
    REQUIRE_TOOL("ffmpeg");
    TTempFolder folder;
    // Left third black, middle grey 128, right third white.
    TFrameBitmap picture(96, 64, 24);
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x)
            std::fill_n(picture.Row(y) + x * 3, 3, x < 32 ? 0 : x < 64 ? 128 : 255);
    struct TCase {
        const char* Extension;
        TImageFormat Format;
    };
    for (const TCase& c : {TCase{"jpg", TImageFormat::Jpeg}, TCase{"png", TImageFormat::Png}}) {
        for (const char* container : {"mp4", "webm"}) {
            SCOPED_TRACE(std::string(c.Extension) + " in " + container);
            TImageWriteSettings settings;
            settings.Quality = 100;
            const std::string source = folder.Path(std::string("levels.") + c.Extension);
            WriteImageFile(source, picture, c.Format, settings);
            const std::string video =
                folder.Path(std::string("levels-") + c.Extension + "." + container);
            std::atomic<bool> cancel{false};
            const TTimeLapseResult result = MakeTimeLapse(
                {{source, source}, 25, TVideoSize::AsCaptured, *VideoFormatForPath(video), video},
                {}, cancel);
            ASSERT_TRUE(result.Ok) << result.Error;
            EXPECT_NE(StreamColours(video).find("color_range=tv"), std::string::npos)
                << StreamColours(video);
            // The planes as the video holds them, with no conversion.
            const std::string raw = folder.Path("levels.yuv");
            const TToolRun run =
                RunTool("ffmpeg -hide_banner -nostdin -y -i '" + video +
                        "' -frames:v 1 -f rawvideo -pix_fmt yuv420p '" + raw + "'");
            ASSERT_EQ(run.ExitCode, 0) << run.Output;
            const std::vector<uint8_t> planes = ReadBytes(raw);
            ASSERT_EQ(planes.size(), 96u * 64 * 3 / 2);
            const auto luma = [&](int x) { return int(planes[32 * 96 + x]); };
            const auto chroma = [&](int plane, int x) {
                return int(planes[96 * 64 + plane * 48 * 32 + 16 * 48 + x / 2]);
            };
            EXPECT_NEAR(luma(12), 16, 2);
            EXPECT_NEAR(luma(48), 16 + 128 * 219 / 255, 2);
            EXPECT_NEAR(luma(84), 235, 2);
            for (int x : {12, 48, 84}) {
                EXPECT_NEAR(chroma(0, x), 128, 2) << x;
                EXPECT_NEAR(chroma(1, x), 128, 2) << x;
            }
        }
    }
}
