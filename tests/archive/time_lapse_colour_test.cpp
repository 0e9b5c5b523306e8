// The colours of a time-lapse video, measured by an independent reader:
// ffmpeg decodes the video and compares each frame with its source picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <regex>

#include "ImageFiles.h"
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
// numbered pictures it was made of.
TPsnr MeasurePsnr(const std::string& video, const std::string& picturePattern) {
    const TToolRun run =
        RunTool("ffmpeg -hide_banner -nostdin -i '" + video + "' -framerate 25 -i '" +
                picturePattern + "' -lavfi psnr -f null -");
    TPsnr psnr;
    std::smatch m;
    if (std::regex_search(run.Output, m, std::regex(R"(PSNR y:([\d.]+) u:([\d.]+) v:([\d.]+))")))
        psnr = {std::stod(m[1]), std::stod(m[2]), std::stod(m[3])};
    else
        ADD_FAILURE() << run.Output;
    return psnr;
}

}  // namespace

// A video shows the pictures' colours as faithfully as their own files
// hold them: a JPEG's planes go to the encoder as they are, any other
// picture is converted once, and the video says which range and matrix
// its planes use, so players show them as the pictures were.
TEST(TimeLapseColour, ChromaOfJpegAndPngPicturesSurvivesTheVideo) {
    REQUIRE_TOOL("ffmpeg");
    REQUIRE_TOOL("ffprobe");
    TTempFolder folder;
    // The least each plane keeps, in dB: ffmpeg's libx264 from the same JPEG
    // files gives 44.8, 40.5 and 40.2. A PNG is measured against ffmpeg's
    // own conversion, whose chroma filter differs from the box average.
    struct TCase {
        const char* Extension;
        TImageFormat Format;
        double MinLuma, MinChroma;
    };
    for (const TCase& c :
         {TCase{"jpg", TImageFormat::Jpeg, 43, 39.5}, TCase{"png", TImageFormat::Png, 43, 36.5}}) {
        SCOPED_TRACE(c.Extension);
        std::vector<std::string> pictures;
        TImageWriteSettings settings;
        settings.Quality = 95;
        for (int i = 0; i < 12; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "frame%02d.%s", i, c.Extension);
            pictures.push_back(folder.Path(name));
            WriteImageFile(pictures.back(), ColourfulPicture(96, 64, i), c.Format, settings);
        }
        const std::string video = folder.Path(std::string("colour-") + c.Extension + ".mp4");
        std::atomic<bool> cancel{false};
        const TTimeLapseResult result = MakeTimeLapse(
            {pictures, 25, TVideoSize::AsCaptured, TVideoFormat::Mp4H264, video}, {}, cancel);
        ASSERT_TRUE(result.Ok) << result.Error;

        const TPsnr psnr = MeasurePsnr(video, folder.Path(std::string("frame%02d.") + c.Extension));
        EXPECT_GT(psnr.Y, c.MinLuma);
        EXPECT_GT(psnr.U, c.MinChroma);
        EXPECT_GT(psnr.V, c.MinChroma);

        const std::string stream =
            RunTool(
                "ffprobe -v error -select_streams v -show_entries "
                "stream=color_range,color_space,chroma_location -of compact '" +
                video + "'")
                .Output;
        EXPECT_NE(stream.find("color_range=pc"), std::string::npos) << stream;
        EXPECT_NE(stream.find("color_space=smpte170m"), std::string::npos) << stream;
    }
}
