/*
 * Tests the JPEG, PNG, GIF, BMP and WMF encoders and the settings helpers. Each test encodes a
 * synthetic frame, then checks raw header bytes at fixed offsets or decodes the result again
 * through the project's readers or an external command-line tool. Tests that begin with
 * REQUIRE_TOOL need that program. Lossless formats are compared exactly, while lossy ones and
 * reduced depths are compared against a mean or maximum per-channel difference bound. The
 * anonymous-namespace helpers build settings, gather a frame's distinct colours and read a GIF's
 * global colour table straight from its bytes.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <cmath>
#include <set>
#include <string>

#include "BmpWriter.h"
#include "ColourQuantizer.h"
#include "Dither.h"
#include "FrameHelpers.h"
#include "GifReader.h"
#include "GifWriter.h"
#include "ImageFiles.h"
#include "ImageTestSupport.h"
#include "JpegReader.h"
#include "JpegWriter.h"
#include "MetafileReader.h"
#include "NaturalFrame.h"
#include "Palettes.h"
#include "PngReader.h"
#include "PngWriter.h"
#include "WmfWriter.h"

namespace {
// Builds write settings from four values, with defaults of quality 60, GIF reduction 1, dither 0
// and BMP setting 4, which DepthSettingsMapToBits shows is 24 bits; any other fields keep their
// TImageWriteSettings defaults.
TImageWriteSettings Settings(int quality = 60, int reduction = 1, int dither = 0, int bmp = 4) {
    TImageWriteSettings s;
    s.Quality = quality;
    s.GifReduction = reduction;
    s.GifDither = dither;
    s.BmpPixelFormat = bmp;
    return s;
}

// Packs each pixel into a 24-bit key, blue in the low byte and red in the high byte, so the set
// removes repeats and orders the colours; for example red 200, green 100, blue 7 becomes 0xC86407.
std::vector<TBgr> ColoursOf(const TFrameBitmap& frame) {
    std::set<uint32_t> keys;
    for (int y = 0; y < frame.Height(); ++y)
        for (int x = 0; x < frame.Width(); ++x) {
            const TBgr c = PixelAt(frame, x, y);
            keys.insert(static_cast<uint32_t>(c.B | (c.G << 8) | (c.R << 16)));
        }
    std::vector<TBgr> colours;
    // Unpacks each key in the same layout; the red shift needs no mask because keys never exceed
    // 24 bits.
    for (uint32_t k : keys) colours.push_back({static_cast<int>(k & 255), static_cast<int>((k >> 8) & 255), static_cast<int>(k >> 16)});
    return colours;
}

// Linear search that matches all three channels of an entry; the palettes used here hold at most
// 256 entries.
bool InPalette(const std::vector<TPaletteEntry>& palette, TBgr c) {
    for (const TPaletteEntry& e : palette)
        if (e.Blue == c.B && e.Green == c.G && e.Red == c.R) return true;
    return false;
}

// The GIF's global colour table, as blue-green-red entries.
std::vector<TPaletteEntry> GifGlobalPalette(const std::vector<uint8_t>& gif) {
    std::vector<TPaletteEntry> palette;
    // Byte 10 is the packed field of the logical screen descriptor, and its top bit says a global
    // table follows; a file shorter than the 13-byte header, or one without that bit, yields an
    // empty palette.
    if (gif.size() < 13 || !(gif[10] & 0x80)) return palette;
    // The low three bits give the table size as 2 shifted left by that value, so a field of 7
    // means 256 entries.
    const size_t entries = size_t{2} << (gif[10] & 7);
    // Entries are red-green-blue triplets starting at byte 13, and the bound stops the loop early
    // on a truncated table instead of reading past the end.
    for (size_t i = 0; i < entries && 13 + i * 3 + 2 < gif.size(); ++i)
        palette.push_back({gif[13 + i * 3 + 2], gif[13 + i * 3 + 1], gif[13 + i * 3]});
    return palette;
}
}  // namespace

// ---- every encoder ----

TEST(ImageWriters, EveryEncoderRefusesAnEmptyFrame) {
    // A default-constructed frame has no pixels, and each encoder must refuse it with
    // TImageWriteError rather than write an empty file.
    const TFrameBitmap empty;
    EXPECT_THROW(EncodeJpeg(empty, 60), TImageWriteError);
    EXPECT_THROW(EncodePng(empty), TImageWriteError);
    EXPECT_THROW(EncodeGif(empty, TGifReduction::Optimal, TDitherMode::Nearest), TImageWriteError);
    EXPECT_THROW(EncodeBmp(empty), TImageWriteError);
    EXPECT_THROW(EncodeWmf(empty), TImageWriteError);
    // The frame here has zero width but five rows, so an empty frame also counts as one missing
    // only one dimension, and the dispatch through EncodeImage must reject it for every format.
    for (TImageFormat f : {TImageFormat::Jpeg, TImageFormat::Png, TImageFormat::Gif, TImageFormat::Bmp, TImageFormat::Wmf})
        EXPECT_THROW(EncodeImage(TFrameBitmap(0, 5), f, {}), TImageWriteError);
}

// ---- JPEG ----

TEST(JpegWriter, DjpegReadsABaselineJfifFileOfTheFrame) {
    REQUIRE_TOOL("djpeg");
    TTempFolder folder;
    const TFrameBitmap frame = NaturalFrame();
    const std::string path = folder.Path("snap.jpg");
    WriteImageFile(path, frame, TImageFormat::Jpeg, Settings(60));
    const std::vector<uint8_t> bytes = ReadBytes(path);
    ASSERT_GT(bytes.size(), 20u);
    // A JPEG opens with the start-of-image marker, followed by an APP0 segment whose identifier
    // occupies bytes 6 to 10.
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xD8);
    EXPECT_EQ(std::string(bytes.begin() + 6, bytes.begin() + 11), std::string("JFIF\0", 5));
    bool baseline = false, progressive = false;
    // Any 0xFF byte followed by 0xC0 marks a baseline frame header, and one followed by 0xC2 marks
    // a progressive one; the file must contain only the first.
    for (size_t i = 0; i + 1 < bytes.size(); ++i) {
        if (bytes[i] != 0xFF) continue;
        baseline |= bytes[i + 1] == 0xC0;
        progressive |= bytes[i + 1] == 0xC2;
    }
    EXPECT_TRUE(baseline);
    EXPECT_FALSE(progressive);

    // djpeg writes a PNM image to its output, which ParsePpm turns back into a frame; the expected
    // 352 x 288 is the default NaturalFrame size.
    const TToolRun run = RunTool("djpeg -pnm '" + path + "'");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    const TFrameBitmap decoded = ParsePpm(run.Output);
    ASSERT_EQ(decoded.Width(), 352);
    ASSERT_EQ(decoded.Height(), 288);
    EXPECT_LT(MeanAbsoluteDifference(decoded, frame), 5.0);

    const TPictureLoadResult ours = LoadPictureExactExtension(path);
    ASSERT_TRUE(ours.Ok) << ours.Error;
    EXPECT_LT(MeanAbsoluteDifference(ours.Picture, decoded), 0.5);  // the same library underneath
}

TEST(JpegWriter, QualityChangesTheFileAndIsClampedToOneToHundred) {
    const TFrameBitmap frame = NaturalFrame(160, 120);
    // A higher quality must give a larger file on the same frame.
    const size_t low = EncodeJpeg(frame, 10).size();
    const size_t high = EncodeJpeg(frame, 95).size();
    EXPECT_LT(low, high);
    // Values outside 1 to 100 must give byte-identical output to the nearest limit, which also
    // requires the encoder to be deterministic.
    EXPECT_EQ(EncodeJpeg(frame, -5), EncodeJpeg(frame, 1));
    EXPECT_EQ(EncodeJpeg(frame, 400), EncodeJpeg(frame, 100));
    // The pointer and the length come from two separate encodes; both temporaries live until the
    // end of the statement, and identical encodes give identical bytes.
    const TPictureLoadResult best = DecodeJpeg(EncodeJpeg(frame, 100).data(), EncodeJpeg(frame, 100).size());
    ASSERT_TRUE(best.Ok);
    EXPECT_LT(MeanAbsoluteDifference(best.Picture, frame), 2.0);
}

TEST(JpegWriter, TakesFramesOfOtherDepths) {
    // The frame is converted to 16 bits first, so the encoder must accept a depth other than 24;
    // only the decoded size is checked.
    const TFrameBitmap frame = ConvertFrom24Bit(PatternFrame(33, 17), 16);
    const std::vector<uint8_t> jpeg = EncodeJpeg(frame, 90);
    const TPictureLoadResult back = DecodeJpeg(jpeg.data(), jpeg.size());
    ASSERT_TRUE(back.Ok);
    EXPECT_EQ(back.Picture.Width(), 33);
    EXPECT_EQ(back.Picture.Height(), 17);
}

// ---- PNG ----

TEST(PngWriter, PngcheckAcceptsAnRgbNonInterlacedFileThatReadsBackExactly) {
    REQUIRE_TOOL("pngcheck");
    TTempFolder folder;
    const TFrameBitmap frame = NaturalFrame();
    const std::string path = folder.Path("snap.png");
    WriteImageFile(path, frame, TImageFormat::Png, {});
    const TToolRun run = RunTool("pngcheck -v '" + path + "'");
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_NE(run.Output.find("352 x 288 image, 24-bit RGB, non-interlaced"), std::string::npos) << run.Output;
    EXPECT_NE(run.Output.find("No errors detected"), std::string::npos) << run.Output;

    const TPictureLoadResult back = LoadPictureExactExtension(path);
    ASSERT_TRUE(back.Ok) << back.Error;
    // PNG is lossless, so the decoded picture must equal the source frame exactly.
    EXPECT_EQ(back.Picture, frame);
}

TEST(PngWriter, EveryRowUsesTheSubFilterAtDeflateLevelSeven) {
    const TFrameBitmap frame = NaturalFrame(64, 48);
    const std::vector<uint8_t> png = EncodePng(frame);
    // IHDR: 64 x 48, depth 8, colour type 2 (RGB), interlace 0.
    ASSERT_GT(png.size(), 33u);
    // After the 8-byte signature, the IHDR chunk has its type at bytes 12 to 15 and its data from
    // byte 16, placing bit depth at 24, colour type at 25 and interlace method at 28.
    EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
    EXPECT_EQ(png[24], 8);
    EXPECT_EQ(png[25], 2);
    EXPECT_EQ(png[28], 0);
    // Gather the IDAT data and inflate it.
    std::vector<uint8_t> compressed;
    // Each chunk is a 4-byte big-endian length, a 4-byte type, the data and a 4-byte CRC, so the
    // next chunk starts 12 + length bytes on; all IDAT payloads are joined because the zlib stream
    // may span several chunks.
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length = (png[at] << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3];
        if (std::string(png.begin() + at + 4, png.begin() + at + 8) == "IDAT")
            compressed.insert(compressed.end(), png.begin() + at + 8, png.begin() + at + 8 + length);
        at += 12 + length;
    }
    ASSERT_GE(compressed.size(), 2u);
    // zlib's header records the level class: 3 for levels 7 to 9.
    EXPECT_EQ(compressed[1] >> 6, 3);
    // Each decompressed row is one filter-type byte followed by 64 x 3 colour bytes, so the buffer
    // holds 48 x 193 = 9264 bytes, and the inflated length must fill it exactly.
    std::vector<uint8_t> raw(48 * (1 + 64 * 3));
    uLongf rawLength = raw.size();
    ASSERT_EQ(uncompress(raw.data(), &rawLength, compressed.data(), compressed.size()), Z_OK);
    ASSERT_EQ(rawLength, raw.size());
    // Filter type 1 is Sub, and it must lead every row.
    for (int y = 0; y < 48; ++y) EXPECT_EQ(raw[y * (1 + 64 * 3)], 1) << "row " << y;
}

// ---- GIF ----

TEST(GifWriter, Netscape216NearestHoldsOnlyWebSafeLevels) {
    REQUIRE_TOOL("gif2rgb");
    TTempFolder folder;
    const std::string path = folder.Path("snap.gif");
    // Reduction 0 is the first entry of kGifReductionEntries, "Netscape 216 colours", used here
    // with dither 0.
    WriteImageFile(path, NaturalFrame(), TImageFormat::Gif, Settings(60, 0, 0));
    const TToolRun run = RunTool("gif2rgb -1 -o '" + folder.Path("snap.rgb") + "' '" + path + "'");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    const std::vector<uint8_t> rgb = ReadBytes(folder.Path("snap.rgb"));
    ASSERT_EQ(rgb.size(), 352u * 288 * 3);
    // The output must be 3 bytes per pixel, and every channel must be a multiple of 51, one of the
    // six levels 0, 51, ... 255 that make up the 216 colours.
    for (uint8_t v : rgb) ASSERT_EQ(v % 51, 0) << int(v);

    const TPictureLoadResult ours = LoadPictureExactExtension(path);
    ASSERT_TRUE(ours.Ok) << ours.Error;
    // The project's own GIF reader must see the same restriction on every distinct colour.
    for (const TBgr& c : ColoursOf(ours.Picture)) {
        EXPECT_EQ(c.R % 51, 0);
        EXPECT_EQ(c.G % 51, 0);
        EXPECT_EQ(c.B % 51, 0);
    }
}

TEST(GifWriter, GiftextAcceptsEveryReductionAndDitherMode) {
    REQUIRE_TOOL("giftext");
    TTempFolder folder;
    const TFrameBitmap frame = NaturalFrame(96, 64);
    // Covers all 4 reductions and all 7 dither modes, giving 28 files named reduction x 10 +
    // dither, for example 32.gif.
    for (int reduction = 0; reduction < 4; ++reduction)
        for (int dither = 0; dither < 7; ++dither) {
            SCOPED_TRACE(std::string(kGifReductionEntries[reduction]) + " / " + kGifDitherEntries[dither]);
            const std::string path = folder.Path(std::to_string(reduction * 10 + dither) + ".gif");
            WriteImageFile(path, frame, TImageFormat::Gif, Settings(60, reduction, dither));
            const TToolRun run = RunTool("giftext '" + path + "'");
            EXPECT_EQ(run.ExitCode, 0) << run.Output;
            EXPECT_NE(run.Output.find("Width = 96, Height = 64"), std::string::npos) << run.Output;
            const TPictureLoadResult back = LoadPictureExactExtension(path);
            ASSERT_TRUE(back.Ok) << back.Error;
            // Reductions 0 and 3 are held to a looser mean difference of 30, and the other two to
            // 12.
            EXPECT_LT(MeanAbsoluteDifference(back.Picture, frame), reduction == 0 || reduction == 3 ? 30.0 : 12.0);
        }
}

TEST(GifWriter, OptimalKeepsAFrameOfFewColoursExactly) {
    // SetPixel takes blue, green and red in that order; bands 5 pixels wide and 4 rows tall cycle
    // through three colours over a background of 10, 20, 30.
    TFrameBitmap frame = UniformFrame(50, 40, 10, 20, 30);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 50; ++x)
            if ((x / 5 + y / 4) % 3 == 1) SetPixel(frame, x, y, 200, 100, 7);
            else if ((x / 5 + y / 4) % 3 == 2) SetPixel(frame, x, y, 255, 255, 254);
    // With only three colours, Optimal must give each its own palette entry, so no mode has any
    // error to diffuse and every mode must return the frame exactly.
    for (int dither = 0; dither < 7; ++dither) {
        const std::vector<uint8_t> gif = EncodeGif(frame, TGifReduction::Optimal, static_cast<TDitherMode>(dither));
        const TPictureLoadResult back = DecodeGif(gif.data(), gif.size());
        ASSERT_TRUE(back.Ok) << back.Error;
        EXPECT_EQ(back.Picture, frame) << kGifDitherEntries[dither];
    }
}

TEST(GifWriter, WindowsOptimalFramesItsOctreeColoursWithTheStaticColours) {
    const std::vector<uint8_t> gif = EncodeGif(NaturalFrame(), TGifReduction::WindowsOptimal, TDitherMode::Nearest);
    const std::vector<TPaletteEntry> palette = GifGlobalPalette(gif);
    // The table must have 256 entries, with the first ten static colours at the start and the last
    // ten at indices 246 to 255, leaving 236 places in between.
    ASSERT_EQ(palette.size(), 256u);
    const std::vector<TPaletteEntry>& system = StaticSystemColours20();
    for (int i = 0; i < 10; ++i) EXPECT_EQ(palette[i], system[i]) << i;
    for (int i = 0; i < 10; ++i) EXPECT_EQ(palette[246 + i], system[10 + i]) << i;
    // Also pins the order of the static list itself, black first and white last.
    EXPECT_EQ(system[0], (TPaletteEntry{0, 0, 0}));
    EXPECT_EQ(system[19], (TPaletteEntry{255, 255, 255}));
}

TEST(GifWriter, TheFixedReductionsWriteTheirPalettes) {
    const TFrameBitmap frame = NaturalFrame(64, 64);
    const std::vector<TPaletteEntry> halftone =
        GifGlobalPalette(EncodeGif(frame, TGifReduction::Windows256, TDitherMode::Nearest));
    // Windows256 must write exactly the halftone palette.
    EXPECT_EQ(halftone, HalftonePalette256());
    std::vector<TPaletteEntry> web = GifGlobalPalette(EncodeGif(frame, TGifReduction::Netscape216, TDitherMode::Nearest));
    ASSERT_EQ(web.size(), 256u);  // a power of two: the unused tail is black
    // Only the first 216 entries are compared with the Netscape palette.
    web.resize(216);
    EXPECT_EQ(web, NetscapePalette216());
    // On a natural frame the octree returns exactly the number of colours asked for, but on a
    // single-colour frame it returns only the one colour present.
    EXPECT_EQ(OctreePalette(frame, 256).size(), 256u);
    EXPECT_EQ(OctreePalette(frame, 236).size(), 236u);
    EXPECT_EQ(OctreePalette(UniformFrame(9, 9, 1, 2, 3), 256), (std::vector<TPaletteEntry>{{1, 2, 3}}));
}

TEST(GifWriter, DiffusionKeepsTheMeanColourOfASmoothGradientBetterThanNearest) {
    // Blue rises with x, green with x/2 + 40, and red stays at 90, so every column differs
    // slightly and Nearest produces visible bands.
    TFrameBitmap gradient(256, 64, 24);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 256; ++x) SetPixel(gradient, x, y, static_cast<uint8_t>(x), static_cast<uint8_t>(x / 2 + 40), 90);
    // For each 8 x 8 block, sums the 192 channel bytes (8 rows of 8 pixels x 3 bytes) in both
    // frames and divides the absolute gap by 192; the result is then averaged over the 8 x 32 =
    // 256 blocks.
    const auto blockError = [&](TDitherMode mode) {
        const std::vector<uint8_t> gif = EncodeGif(gradient, TGifReduction::Netscape216, mode);
        const TPictureLoadResult back = DecodeGif(gif.data(), gif.size());
        EXPECT_TRUE(back.Ok);
        // Error of 8 x 8 block means, which dithering is meant to keep.
        double error = 0;
        for (int by = 0; by < 64; by += 8)
            for (int bx = 0; bx < 256; bx += 8) {
                int sumOriginal = 0, sumBack = 0;
                for (int y = by; y < by + 8; ++y)
                    for (int x = bx * 3; x < (bx + 8) * 3; ++x) sumOriginal += gradient.Row(y)[x], sumBack += back.Picture.Row(y)[x];
                error += std::abs(sumOriginal - sumBack) / 192.0;
            }
        return error / (8 * 32);
    };
    const double nearest = blockError(TDitherMode::Nearest);
    for (TDitherMode mode : {TDitherMode::FloydSteinberg, TDitherMode::Stucki, TDitherMode::Sierra, TDitherMode::JaJuNi,
                             TDitherMode::SteveArche, TDitherMode::Burkes}) {
        // Every diffusion mode must cut the block error to under a third of the Nearest result.
        EXPECT_LT(blockError(mode), nearest / 3) << static_cast<int>(mode);
    }
}

TEST(GifWriter, NearestIsTheExactNearestOnEveryReduction) {
    const TFrameBitmap frame = NaturalFrame(120, 90);
    for (TGifReduction reduction : {TGifReduction::Optimal, TGifReduction::WindowsOptimal, TGifReduction::Windows256,
                                    TGifReduction::Netscape216}) {
        // Checks each reduction's palette, with indices laid out row by row as y x width + x.
        const std::vector<TPaletteEntry> palette = GifPalette(frame, reduction);
        const std::vector<uint8_t> indices = MapToPalette(frame, palette, TDitherMode::Nearest);
        for (int y = 0; y < frame.Height(); ++y)
            for (int x = 0; x < frame.Width(); ++x)
                ASSERT_EQ(indices[y * frame.Width() + x], NearestPaletteIndex(palette, frame.PixelColour(x, y)))
                    << x << "," << y;
    }
}

// ---- BMP ----

TEST(BmpWriter, HeadersAndBitFieldsOfEveryDepth) {
    const TFrameBitmap frame = PatternFrame(7, 3);
    // One row of expected header values for a BMP setting.
    struct TCase {
        // Setting is the BMP pixel-format setting, StoredBits is the value in the header's
        // bit-count field, Compression is 0 or 3 (bit fields), and TableBytes is the size of the
        // colour table or mask block after the 40-byte header.
        int Setting, StoredBits, Compression, TableBytes;
    };
    // Setting 2 stores 15-bit pixels in 16 bits with no masks, while setting 3 adds three 4-byte
    // masks; the tables are 16 or 256 entries of 4 bytes each.
    for (const TCase& c : {TCase{0, 4, 0, 64}, TCase{1, 8, 0, 1024}, TCase{2, 16, 0, 0}, TCase{3, 16, 3, 12},
                           TCase{4, 24, 0, 0}, TCase{5, 32, 0, 0}}) {
        SCOPED_TRACE(kBmpPixelFormatEntries[c.Setting]);
        const std::vector<uint8_t> bmp = EncodeImage(frame, TImageFormat::Bmp, Settings(60, 1, 0, c.Setting));
        // Each row rounds up to a multiple of 32 bits: width 7 at 4 bits is 28 bits, or 4 bytes,
        // and at 24 bits it is 168 bits, or 24 bytes.
        const uint32_t stride = ((7 * c.StoredBits + 31) / 32) * 4;
        EXPECT_EQ(bmp[0], 'B');
        EXPECT_EQ(bmp[1], 'M');
        // The file header gives the total size at byte 2 and the pixel offset at byte 10; the info
        // header starts at byte 14.
        EXPECT_EQ(U32At(bmp, 2), bmp.size());
        EXPECT_EQ(U32At(bmp, 10), 14u + 40 + c.TableBytes);
        EXPECT_EQ(U32At(bmp, 14), 40u);
        EXPECT_EQ(I32At(bmp, 18), 7);
        EXPECT_EQ(I32At(bmp, 22), 3);  // positive: rows bottom-up
        EXPECT_EQ(U16At(bmp, 26), 1);
        EXPECT_EQ(U16At(bmp, 28), c.StoredBits);
        EXPECT_EQ(U32At(bmp, 30), static_cast<uint32_t>(c.Compression));
        EXPECT_EQ(U32At(bmp, 34), stride * 3);
        EXPECT_EQ(bmp.size(), 14u + 40 + c.TableBytes + stride * 3);
        // Palette depths report all 16 or 256 colours as used; deeper formats report 0.
        EXPECT_EQ(U32At(bmp, 46), c.StoredBits <= 8 ? 1u << c.StoredBits : 0u);  // colours used
        if (c.Compression == 3) {
            // The red, green and blue masks follow directly after the 40-byte info header and
            // describe a 5-6-5 layout.
            EXPECT_EQ(U32At(bmp, 54), 0xF800u);
            EXPECT_EQ(U32At(bmp, 58), 0x07E0u);
            EXPECT_EQ(U32At(bmp, 62), 0x001Fu);
        }
    }
}

TEST(BmpWriter, PalettesAreTheStandardAndHalftoneColours) {
    const TFrameBitmap frame = PatternFrame(4, 4);
    for (int setting : {0, 1}) {
        const std::vector<uint8_t> bmp = EncodeImage(frame, TImageFormat::Bmp, Settings(60, 1, 0, setting));
        const std::vector<TPaletteEntry>& palette = setting == 0 ? StandardPalette16() : HalftonePalette256();
        for (size_t i = 0; i < palette.size(); ++i) {
            // Each table entry is stored as blue, green, red and a zero byte, starting at offset
            // 54.
            EXPECT_EQ(bmp[54 + i * 4], palette[i].Blue);
            EXPECT_EQ(bmp[54 + i * 4 + 1], palette[i].Green);
            EXPECT_EQ(bmp[54 + i * 4 + 2], palette[i].Red);
            EXPECT_EQ(bmp[54 + i * 4 + 3], 0);
        }
    }
}

TEST(BmpWriter, RowsAreStoredBottomUpAndPixelsAsTheDepthSays) {
    TFrameBitmap frame = UniformFrame(2, 2, 0, 0, 255);  // top row red
    SetPixel(frame, 0, 1, 255, 0, 0);                    // bottom row blue, white
    SetPixel(frame, 1, 1, 255, 255, 255);
    const auto pixels = [&](int setting) {
        const std::vector<uint8_t> bmp = EncodeImage(frame, TImageFormat::Bmp, Settings(60, 1, 0, setting));
        // Returns only the pixel bytes, starting at the offset stored at byte 10.
        return std::vector<uint8_t>(bmp.begin() + U32At(bmp, 10), bmp.end());
    };
    // At 24 bits each 2-pixel row is 6 bytes plus 2 padding bytes; the bottom row, blue then
    // white, comes first.
    EXPECT_EQ(pixels(4), (std::vector<uint8_t>{255, 0, 0, 255, 255, 255, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0}));
    // At 32 bits each pixel takes four bytes, and the fourth is written as 255.
    EXPECT_EQ(pixels(5), (std::vector<uint8_t>{255, 0, 0, 255, 255, 255, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255}));
    // 5-5-5: blue 0x001F, white 0x7FFF, red 0x7C00.
    EXPECT_EQ(pixels(2), (std::vector<uint8_t>{0x1F, 0x00, 0xFF, 0x7F, 0x00, 0x7C, 0x00, 0x7C}));
    // 5-6-5: blue 0x001F, white 0xFFFF, red 0xF800.
    EXPECT_EQ(pixels(3), (std::vector<uint8_t>{0x1F, 0x00, 0xFF, 0xFF, 0x00, 0xF8, 0x00, 0xF8}));
    // 4 bits, standard colours: blue 12, white 15, red 9; rows padded to 4 bytes.
    EXPECT_EQ(pixels(0), (std::vector<uint8_t>{0xCF, 0, 0, 0, 0x99, 0, 0, 0}));
}

TEST(BmpWriter, OurReaderAndImageMagickReadEveryDepthBack) {
    TTempFolder folder;
    const TFrameBitmap frame = NaturalFrame(61, 37);
    for (int setting = 0; setting < 6; ++setting) {
        SCOPED_TRACE(kBmpPixelFormatEntries[setting]);
        const std::string path = folder.Path(std::to_string(setting) + ".bmp");
        WriteImageFile(path, frame, TImageFormat::Bmp, Settings(60, 1, 0, setting));
        const TPictureLoadResult back = LoadPictureExactExtension(path);
        ASSERT_TRUE(back.Ok) << back.Error;
        // 5- and 6-bit samples may scale to 8 bits with a rounding of one apart.
        const TFrameBitmap expected = ConvertTo24Bit(FrameAtBmpDepth(frame, BmpBitsForSetting(setting)));
        EXPECT_LE(MaxAbsoluteDifference(back.Picture, expected), setting == 2 || setting == 3 ? 1 : 0);
        // The ImageMagick check runs only when convert is available, and it is held to a mean
        // difference under 0.6.
        if (HaveTool("convert")) {
            const TToolRun run = RunTool("convert '" + path + "' -depth 8 ppm:-");
            ASSERT_EQ(run.ExitCode, 0) << run.Output;
            EXPECT_LT(MeanAbsoluteDifference(ParsePpm(run.Output), expected), 0.6);
        }
    }
}

TEST(BmpWriter, DepthSettingsMapToBits) {
    EXPECT_EQ(BmpBitsForSetting(0), 4);
    EXPECT_EQ(BmpBitsForSetting(1), 8);
    EXPECT_EQ(BmpBitsForSetting(2), 15);
    EXPECT_EQ(BmpBitsForSetting(3), 16);
    EXPECT_EQ(BmpBitsForSetting(4), 24);
    EXPECT_EQ(BmpBitsForSetting(5), 32);
    // Settings outside 0 to 5 map to 0 bits.
    EXPECT_EQ(BmpBitsForSetting(6), 0);
    EXPECT_EQ(BmpBitsForSetting(-1), 0);
    // Outside the list the frame is written at 24 bits.
    const std::vector<uint8_t> bmp = EncodeImage(PatternFrame(3, 3), TImageFormat::Bmp, Settings(60, 1, 0, 9));
    EXPECT_EQ(U16At(bmp, 28), 24);
}

// ---- WMF ----

TEST(WmfWriter, PlaceableHeaderWithTheFramesBoxAndChecksum) {
    const std::vector<uint8_t> wmf = EncodeImage(PatternFrame(352, 288), TImageFormat::Wmf, {});
    // The first 22 bytes form the placeable header: the key, a zero handle, a box from 0,0 to the
    // frame's width and height, 96 units per inch, and a zero reserved word.
    EXPECT_EQ(U32At(wmf, 0), 0x9AC6CDD7u);
    EXPECT_EQ(U16At(wmf, 4), 0);
    EXPECT_EQ(U16At(wmf, 6), 0);
    EXPECT_EQ(U16At(wmf, 8), 0);
    EXPECT_EQ(U16At(wmf, 10), 352);
    EXPECT_EQ(U16At(wmf, 12), 288);
    EXPECT_EQ(U16At(wmf, 14), 96);
    EXPECT_EQ(U32At(wmf, 16), 0u);
    uint16_t checksum = 0;
    // The checksum at byte 20 is the XOR of the ten 16-bit words before it.
    for (int i = 0; i < 10; ++i) checksum ^= U16At(wmf, i * 2);
    EXPECT_EQ(U16At(wmf, 20), checksum);
    // The metafile header: in memory, 9 words, version 3, its size in words.
    EXPECT_EQ(U16At(wmf, 22), 1);
    EXPECT_EQ(U16At(wmf, 24), 9);
    EXPECT_EQ(U16At(wmf, 26), 0x0300);
    // The size field counts 16-bit words from the metafile header to the end, so twice its value
    // equals the file length minus the 22-byte placeable header.
    EXPECT_EQ(U32At(wmf, 28) * 2, wmf.size() - 22);
    // Ends with the end record.
    EXPECT_EQ(U32At(wmf, wmf.size() - 6), 3u);
    EXPECT_EQ(U16At(wmf, wmf.size() - 2), 0);
}

TEST(WmfWriter, TheBitmapRecordCarriesTheFrameAtTheChosenDepth) {
    const TFrameBitmap frame = NaturalFrame(90, 70);
    for (int setting = 0; setting < 6; ++setting) {
        SCOPED_TRACE(kBmpPixelFormatEntries[setting]);
        // Covers every BMP setting, so the embedded bitmap must follow the same depth choice as a
        // BMP file.
        const std::vector<uint8_t> wmf = EncodeImage(frame, TImageFormat::Wmf, Settings(60, 1, 0, setting));
        const TPictureLoadResult back = DecodeWmf(wmf.data(), wmf.size());
        ASSERT_TRUE(back.Ok) << back.Error;
        const TFrameBitmap expected = ConvertTo24Bit(FrameAtBmpDepth(frame, BmpBitsForSetting(setting)));
        EXPECT_LE(MaxAbsoluteDifference(back.Picture, expected), setting == 2 || setting == 3 ? 1 : 0);
        if (setting == 0) {
            // At 4 bits every decoded colour must also be one of the 16 standard colours.
            for (const TBgr& c : ColoursOf(back.Picture)) EXPECT_TRUE(InPalette(StandardPalette16(), c));
        }
    }
}

TEST(WmfWriter, Wmf2gdDrawsTheFrameAtItsSize) {
    REQUIRE_TOOL("wmf2gd");
    TTempFolder folder;
    TFrameBitmap frame = UniformFrame(120, 80, 0, 0, 255);  // red, with a blue lower half
    for (int y = 40; y < 80; ++y)
        for (int x = 0; x < 120; ++x) SetPixel(frame, x, y, 255, 0, 0);
    for (int setting = 0; setting < 6; ++setting) {
        SCOPED_TRACE(kBmpPixelFormatEntries[setting]);
        // Each setting overwrites the same metafile and PNG.
        const std::string path = folder.Path("frame.wmf");
        WriteImageFile(path, frame, TImageFormat::Wmf, Settings(60, 1, 0, setting));
        const std::string png = folder.Path("frame.png");
        const TToolRun run = RunTool("wmf2gd -t png -o '" + png + "' '" + path + "'");
        ASSERT_EQ(run.ExitCode, 0) << run.Output;
        const TPictureLoadResult drawn = LoadPictureExactExtension(png);
        ASSERT_TRUE(drawn.Ok) << drawn.Error;
        // wmf2gd draws at 72 dots per inch: 120 x 80 at 96 per inch is 90 x 60.
        EXPECT_EQ(drawn.Picture.Width(), 90);
        EXPECT_EQ(drawn.Picture.Height(), 60);
        // Samples the middle column at a quarter and at three quarters of the height, one point
        // well inside each half.
        const TBgr top = PixelAt(drawn.Picture, drawn.Picture.Width() / 2, drawn.Picture.Height() / 4);
        const TBgr bottom = PixelAt(drawn.Picture, drawn.Picture.Width() / 2, drawn.Picture.Height() * 3 / 4);
        // 15 and 16 bits keep 5 bits of red and blue: 248.
        EXPECT_EQ(top.B, 0);
        EXPECT_EQ(top.G, 0);
        EXPECT_GE(top.R, 248);
        EXPECT_GE(bottom.B, 248);
        EXPECT_EQ(bottom.G, 0);
        EXPECT_EQ(bottom.R, 0);
    }
}

TEST(WmfWriter, ConvertBmp2WmfWritesThePictureAtItsOwnDepth) {
    TTempFolder folder;
    // The picture is first reduced to 8 bits, and the conversion must keep that depth instead of
    // using the write settings.
    const TFrameBitmap picture = FrameAtBmpDepth(PatternFrame(20, 10), 8);
    const std::string path = folder.Path("p.wmf");
    const uint64_t length = ConvertBMP2WMF(picture, path);
    const std::vector<uint8_t> wmf = ReadBytes(path);
    // The returned length must match the number of bytes actually written.
    EXPECT_EQ(length, wmf.size());
    // The DIB's header in the StretchDIB record: 40 bytes, 8 bits.
    const size_t dib = 22 + 18 + 10 + 10 + 28;
    // The function word sits 4 bytes into the record, after its 4-byte size.
    EXPECT_EQ(U16At(wmf, dib - 28 + 4), 0x0F43);
    EXPECT_EQ(U32At(wmf, dib), 40u);
    EXPECT_EQ(U16At(wmf, dib + 14), 8);
    TFrameBitmap loaded;
    // Reading the metafile back must give the picture widened to 24 bits.
    ASSERT_TRUE(ConvertWMF2BMP(path, loaded));
    EXPECT_EQ(loaded, ConvertTo24Bit(picture));
    // A frame 40000 pixels wide must be refused with TImageWriteError.
    EXPECT_THROW(ConvertBMP2WMF(TFrameBitmap(40000, 1), folder.Path("wide.wmf")), TImageWriteError);
}

// ---- settings ----

TEST(ImageSettings, ListEntriesMapToTheSettingsAndNoChoiceKeepsTheOneInForce) {
    TImageWriteSettings s;
    // SetGIFMode takes a reduction index, then a dither index.
    SetGIFMode(s, 0, 6);
    EXPECT_EQ(s.GifReduction, 0);
    EXPECT_EQ(s.GifDither, 6);
    // An index of -1 leaves that field unchanged while the other one is still applied.
    SetGIFMode(s, -1, 2);
    EXPECT_EQ(s.GifReduction, 0);
    EXPECT_EQ(s.GifDither, 2);
    SetGIFMode(s, 3, -1);
    EXPECT_EQ(s.GifReduction, 3);
    EXPECT_EQ(s.GifDither, 2);
    // Reduction 4 and dither 7 are both past their lists, and neither field changes.
    SetGIFMode(s, 4, 7);
    EXPECT_EQ(s.GifReduction, 3);
    EXPECT_EQ(s.GifDither, 2);
    SetBMPColour(s, 1);
    EXPECT_EQ(s.BmpPixelFormat, 1);
    // SetBMPColour accepts 0 to 5; both -1 and 6 leave the current format in place.
    SetBMPColour(s, -1);
    EXPECT_EQ(s.BmpPixelFormat, 1);
    SetBMPColour(s, 6);
    EXPECT_EQ(s.BmpPixelFormat, 1);
    // Pins the display strings that the GIF and BMP test traces print.
    EXPECT_STREQ(kGifReductionEntries[0], "Netscape 216 colours");
    EXPECT_STREQ(kGifDitherEntries[5], "SteveArche");
    EXPECT_STREQ(kBmpPixelFormatEntries[3], "16 bit");
}
