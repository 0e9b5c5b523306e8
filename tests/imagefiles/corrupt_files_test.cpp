#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "BmpReader.h"
#include "BmpWriter.h"
#include "FrameHelpers.h"
#include "GifReader.h"
#include "GifWriter.h"
#include "IcoReader.h"
#include "ImageFiles.h"
#include "ImageTestSupport.h"
#include "JpegReader.h"
#include "JpegWriter.h"
#include "MetafileReader.h"
#include "NaturalFrame.h"
#include "PictureLimits.h"
#include "PngReader.h"
#include "PngWriter.h"
#include "WmfWriter.h"

namespace fs = std::filesystem;

namespace {
using TDecoder = TPictureLoadResult (*)(const uint8_t*, size_t);
const std::pair<const char*, TDecoder> kDecoders[] = {
    {"jpeg", DecodeJpeg}, {"png", DecodePng}, {"gif", DecodeGif}, {"bmp", DecodeBmp},
    {"ico", DecodeIco},   {"wmf", DecodeWmf}, {"emf", DecodeEmf}};

// A result must be an error with a reason, or a picture within the limits.
void ExpectSane(const TPictureLoadResult& r, const std::string& what) {
    if (!r.Ok) {
        EXPECT_FALSE(r.Error.empty()) << what;
        return;
    }
    EXPECT_FALSE(r.Picture.IsEmpty()) << what;
    EXPECT_EQ(r.Picture.PixelFormat(), 24) << what;
    EXPECT_LE(r.Picture.Width(), kMaxPictureSide) << what;
    EXPECT_LE(r.Picture.Height(), kMaxPictureSide) << what;
}

void ThroughEveryDecoder(const std::vector<uint8_t>& data, const std::string& what) {
    for (const auto& [name, decoder] : kDecoders) ExpectSane(decoder(data.data(), data.size()), what + " as " + name);
}

std::string CorpusFolder() { return std::string(FOTELLO_TEST_DATA) + "/corrupt"; }
}  // namespace

// Every file of the corpus of damaged files goes through both loaders and
// every decoder; none may crash, hang or read out of bounds (the sanitizer
// build checks the last), and each gives an error or a sane picture.
TEST(CorruptFiles, TheCorpusReplaysThroughBothLoadersAndEveryDecoder) {
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(CorpusFolder())) {
        if (!entry.is_regular_file() || entry.path().extension() == ".py") continue;
        const std::string path = entry.path().string();
        SCOPED_TRACE(path);
        ++files;
        ExpectSane(LoadPictureAnyCase(path), "any case");
        ExpectSane(LoadPictureExactExtension(path), "exact");
        ThroughEveryDecoder(ReadBytes(path), path);
        TFrameBitmap picture;
        ConvertWMF2BMP(path, picture);
    }
    EXPECT_GE(files, 30u);
}

// The files named "bad-" are damaged past reading: their own reader must say so.
TEST(CorruptFiles, FilesMarkedBadFailWithAReason) {
    for (const auto& entry : fs::directory_iterator(CorpusFolder())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("bad-", 0) != 0) continue;
        const TPictureLoadResult r = LoadPictureAnyCase(entry.path().string());
        EXPECT_FALSE(r.Ok) << name;
        EXPECT_NE(r.Error.find(name), std::string::npos) << r.Error;
    }
}

// Files made by our writers, cut at many lengths and with bytes changed at
// pseudo-random places, go through every decoder.
TEST(CorruptFiles, TruncatedAndMutatedFilesOfEveryFormat) {
    const TFrameBitmap frame = NaturalFrame(37, 23);
    std::vector<std::vector<uint8_t>> samples = {
        EncodeJpeg(frame, 75),
        EncodePng(frame),
        EncodeGif(frame, TGifReduction::Optimal, TDitherMode::FloydSteinberg),
        EncodeBmp(frame),
        EncodeBmp(FrameAtBmpDepth(frame, 4)),
        EncodeBmp(FrameAtBmpDepth(frame, 16)),
        EncodeWmf(FrameAtBmpDepth(frame, 8)),
    };
    uint32_t state = 2024;
    const auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    };
    for (size_t s = 0; s < samples.size(); ++s) {
        const std::vector<uint8_t>& sample = samples[s];
        for (size_t length = 0; length < sample.size(); length += 1 + sample.size() / 60)
            ThroughEveryDecoder(std::vector<uint8_t>(sample.begin(), sample.begin() + length),
                                "sample " + std::to_string(s) + " cut at " + std::to_string(length));
        for (int round = 0; round < 60; ++round) {
            std::vector<uint8_t> mutated = sample;
            const int changes = 1 + next() % 4;
            for (int c = 0; c < changes; ++c) {
                // Headers matter most: half of the changes fall in the first 64 bytes.
                const size_t at = (next() & 1) ? next() % std::min<size_t>(64, mutated.size()) : next() % mutated.size();
                mutated[at] = static_cast<uint8_t>(next() & 1 ? next() : (mutated[at] ^ (1u << (next() % 8))));
            }
            ThroughEveryDecoder(mutated, "sample " + std::to_string(s) + " round " + std::to_string(round));
        }
    }
}
