// Hostile pictures stay within bounds: special files are refused without
// blocking, text chunks and off-picture metafile bitmaps cost nothing, a
// metafile's bitmaps share one budget, and a cut-off JPEG is refused.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "FrameHelpers.h"
#include "IcoReader.h"
#include "ImageFiles.h"
#include "ImageTestSupport.h"
#include "JpegReader.h"
#include "JpegWriter.h"
#include "MetafileReader.h"
#include "NaturalFrame.h"
#include "PngReader.h"
#include "PngWriter.h"

namespace {

// The peak memory, in MB, that `work` adds to a fresh copy of this process;
// -1 when the work failed.
double PeakMegabytesOf(const std::function<bool()>& work) {
    const auto peakOfChild = [](const std::function<bool()>& job) {
        const pid_t child = fork();
        if (child == 0) _exit(job() ? 0 : 1);
        int status = 0;
        rusage usage{};
        if (child < 0 || wait4(child, &status, 0, &usage) != child) return -1.0;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1.0;
        return usage.ru_maxrss / 1024.0;
    };
    const double idle = peakOfChild([] { return true; });
    const double busy = peakOfChild(work);
    return busy < 0 || idle < 0 ? -1 : busy - idle;
}

void AppendU16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void AppendU32(std::vector<uint8_t>& out, uint32_t v) {
    AppendU16(out, v & 0xFFFF);
    AppendU16(out, v >> 16);
}

// A PNG chunk: length, type, data and CRC.
std::vector<uint8_t> PngChunk(const char* type, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> chunk;
    chunk.reserve(12 + data.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk.push_back(static_cast<uint8_t>(data.size() >> shift));
    for (int i = 0; i < 4; ++i) chunk.push_back(static_cast<uint8_t>(type[i]));
    chunk.insert(chunk.end(), data.begin(), data.end());
    const uLong crc = crc32(0, chunk.data() + 4, static_cast<uInt>(chunk.size() - 4));
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk.push_back(static_cast<uint8_t>(crc >> shift));
    return chunk;
}

// A bitmap info header for RLE8 with two colours, and run-length data of
// `bytes` bytes that only ends lines: cheap to store, costly to decode.
std::vector<uint8_t> RlePackedDib(int width, int height, size_t bytes) {
    std::vector<uint8_t> dib;
    AppendU32(dib, 40);
    AppendU32(dib, static_cast<uint32_t>(width));
    AppendU32(dib, static_cast<uint32_t>(height));
    AppendU16(dib, 1);
    AppendU16(dib, 8);
    AppendU32(dib, 1);  // RLE8
    for (int i = 0; i < 3; ++i) AppendU32(dib, 0);
    AppendU32(dib, 2);  // colours used
    AppendU32(dib, 0);
    AppendU32(dib, 0x00000000);
    AppendU32(dib, 0x00FFFFFF);
    dib.resize(dib.size() + bytes, 0);  // 00 00: end of line
    dib.push_back(0);
    dib.push_back(1);  // end of bitmap
    return dib;
}

// A placeable WMF of 100 x 100 pixels whose StretchDIB records each draw
// `dib` (its size given) into the destination rectangle.
std::vector<uint8_t> Wmf(int records, const std::vector<uint8_t>& dib, int dibWidth, int dibHeight,
                         int dstX, int dstY) {
    std::vector<uint8_t> body;
    for (int r = 0; r < records; ++r) {
        std::vector<uint8_t> params;
        AppendU32(params, 0x00CC0020);  // copy
        AppendU16(params, 0);           // RGB colours
        for (int v : {dibHeight, dibWidth, 0, 0, 100, 100, dstY, dstX})
            AppendU16(params, static_cast<uint16_t>(v));
        params.insert(params.end(), dib.begin(), dib.end());
        if (params.size() % 2) params.push_back(0);
        AppendU32(body, static_cast<uint32_t>((6 + params.size()) / 2));
        AppendU16(body, 0x0F43);
        body.insert(body.end(), params.begin(), params.end());
    }
    AppendU32(body, 3);
    AppendU16(body, 0);
    std::vector<uint8_t> file;
    AppendU32(file, 0x9AC6CDD7);
    for (int v : {0, 0, 0, 100, 100, 96}) AppendU16(file, static_cast<uint16_t>(v));
    AppendU32(file, 0);
    AppendU16(file, 0);  // checksum: not checked
    for (int v : {1, 9, 0x300}) AppendU16(file, static_cast<uint16_t>(v));
    AppendU32(file, static_cast<uint32_t>((18 + body.size()) / 2));
    AppendU16(file, 0);
    AppendU32(file, 0);
    AppendU16(file, 0);
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

TEST(ReaderBounds, SpecialFilesAreRefusedWithoutBlocking) {
    TTempFolder folder;
    ASSERT_EQ(mkfifo(folder.Path("pipe.jpg").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(folder.Path("pipe.wmf").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", folder.Path("zero.png"));
    std::filesystem::create_directory(folder.Path("folder.gif"));
    const struct {
        std::string Name;
        std::string Kind;
    } cases[] = {{"pipe.jpg", "a named pipe"},
                 {"zero.png", "a character device"},
                 {"folder.gif", "a folder"}};
    for (const auto& c : cases) {
        // The path by name: "\"" + a temporary string inserts at its front,
        // which GCC 12 takes for an overlapping copy (-Wrestrict).
        const std::string path = folder.Path(c.Name);
        const std::string expected = "\"" + path + "\" is " + c.Kind;
        for (const TPictureLoadResult& r : {LoadPictureAnyCase(folder.Path(c.Name)),
                                            LoadPictureExactExtension(folder.Path(c.Name))}) {
            EXPECT_FALSE(r.Ok) << c.Name;
            EXPECT_NE(r.Error.find(expected), std::string::npos) << r.Error;
        }
    }
    TFrameBitmap picture;
    std::string error;
    EXPECT_FALSE(ConvertWMF2BMP(folder.Path("pipe.wmf"), picture, &error));
    EXPECT_NE(error.find("is a named pipe"), std::string::npos) << error;
}

// Text chunks are skipped: a hundred chunks of 15 MB of text each would
// otherwise be held decompressed, 1.5 GB for a 1.5 MB file.
TEST(ReaderBounds, PngTextChunksCostNoMemory) {
    const TFrameBitmap frame = NaturalFrame(32, 24);
    const std::vector<uint8_t> plain = EncodePng(frame);
    std::vector<uint8_t> text(15'000'000, 'a');
    uLongf packedSize = compressBound(static_cast<uLong>(text.size()));
    std::vector<uint8_t> packed(packedSize);
    ASSERT_EQ(
        compress2(packed.data(), &packedSize, text.data(), static_cast<uLong>(text.size()), 9),
        Z_OK);
    packed.resize(packedSize);
    std::vector<uint8_t> bomb(plain.begin(), plain.begin() + 33);  // signature and IHDR
    for (const char* type : {"zTXt", "iTXt"}) {
        for (int i = 0; i < 50; ++i) {
            // Keyword "k"; zTXt: compression method; iTXt: compressed flag,
            // method, no language, no translated keyword.
            std::vector<uint8_t> data = type[0] == 'z' ? std::vector<uint8_t>{'k', 0, 0}
                                                       : std::vector<uint8_t>{'k', 0, 1, 0, 0, 0};
            data.insert(data.end(), packed.begin(), packed.end());
            const std::vector<uint8_t> chunk = PngChunk(type, data);
            bomb.insert(bomb.end(), chunk.begin(), chunk.end());
        }
    }
    bomb.insert(bomb.end(), plain.begin() + 33, plain.end());

    const TPictureLoadResult loaded = DecodePng(bomb.data(), bomb.size());
    ASSERT_TRUE(loaded.Ok) << loaded.Error;
    EXPECT_EQ(MaxAbsoluteDifference(loaded.Picture, frame), 0);
    const double peak = PeakMegabytesOf([&] { return DecodePng(bomb.data(), bomb.size()).Ok; });
    EXPECT_GE(peak, 0);
    EXPECT_LT(peak, 100) << "MB for a " << bomb.size() << "-byte file";
}

// Bitmap records drawn wholly outside the picture are not decoded: twenty
// records of a 100-megapixel bitmap would cost 400 MB and a second each.
TEST(ReaderBounds, MetafileBitmapsOutsideThePictureAreSkipped) {
    const std::vector<uint8_t> dib = RlePackedDib(10000, 10000, 100'000);
    const std::vector<uint8_t> wmf = Wmf(20, dib, 10000, 10000, 20000, 20000);
    const TPictureLoadResult loaded = DecodeWmf(wmf.data(), wmf.size());
    ASSERT_TRUE(loaded.Ok) << loaded.Error;
    ASSERT_EQ(loaded.Picture.Width(), 100);
    EXPECT_EQ(PixelAt(loaded.Picture, 50, 50), (TBgr{255, 255, 255}));
    const double peak = PeakMegabytesOf([&] { return DecodeWmf(wmf.data(), wmf.size()).Ok; });
    EXPECT_GE(peak, 0);
    EXPECT_LT(peak, 100);
}

// The bitmaps of one file share one budget of pixels, charged with what
// each header claims before it is decoded: two bitmaps of 60 megapixels are
// refused at the second, which is never decoded.
TEST(ReaderBounds, MetafileBitmapsShareOneBudget) {
    const std::vector<uint8_t> small = Wmf(2, RlePackedDib(200, 100, 64), 200, 100, 0, 0);
    const TPictureLoadResult drawn = DecodeWmf(small.data(), small.size());
    ASSERT_TRUE(drawn.Ok) << drawn.Error;
    EXPECT_EQ(PixelAt(drawn.Picture, 50, 50), (TBgr{0, 0, 0}));  // drawn: index 0 is black

    // Their data is too short to be decoded, so the test stays quick.
    const std::vector<uint8_t> huge = Wmf(2, RlePackedDib(10000, 6000, 64), 10000, 6000, 0, 0);
    const TPictureLoadResult refused = DecodeWmf(huge.data(), huge.size());
    EXPECT_FALSE(refused.Ok);
    EXPECT_EQ(refused.Error, "the metafile's bitmaps hold too many pixels");
    const std::vector<uint8_t> one = Wmf(1, RlePackedDib(10000, 6000, 64), 10000, 6000, 0, 0);
    EXPECT_TRUE(DecodeWmf(one.data(), one.size()).Ok);
}

TEST(ReaderBounds, CutOffJpegIsRefusedAsDamaged) {
    const std::vector<uint8_t> whole = EncodeJpeg(NaturalFrame(160, 120), 75);
    ASSERT_TRUE(DecodeJpeg(whole.data(), whole.size()).Ok);
    for (size_t length : {whole.size() / 2, whole.size() - 10}) {
        const TPictureLoadResult cut = DecodeJpeg(whole.data(), length);
        EXPECT_FALSE(cut.Ok) << length;
        EXPECT_EQ(cut.Error, "the picture is damaged: Premature end of JPEG file") << length;
    }
}

}  // namespace

namespace {
// A black 1-bit PNG claiming width x height: a few kB of file for a
// picture of any size.
std::vector<uint8_t> ZeroPng(uint32_t width, uint32_t height) {
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> header;
    for (uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            header.push_back(static_cast<uint8_t>(v >> shift));
    header.insert(header.end(), {1, 0, 0, 0, 0});  // 1-bit grey
    // Deflated a slice at a time: the rows themselves are never held.
    std::vector<uint8_t> packed;
    const std::vector<uint8_t> zeros(1 << 20);
    z_stream stream{};
    deflateInit(&stream, 9);
    uint64_t left = (uint64_t{width + 7} / 8 + 1) * height;
    std::vector<uint8_t> out(1 << 16);
    int state = Z_OK;
    while (state != Z_STREAM_END) {
        const uint64_t slice = std::min<uint64_t>(left, zeros.size());
        stream.next_in = const_cast<Bytef*>(zeros.data());
        stream.avail_in = static_cast<uInt>(slice);
        left -= slice;
        do {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            state = deflate(&stream, left == 0 ? Z_FINISH : Z_NO_FLUSH);
            packed.insert(packed.end(), out.data(), stream.next_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    for (const auto& chunk :
         {PngChunk("IHDR", header), PngChunk("IDAT", packed), PngChunk("IEND", {})})
        png.insert(png.end(), chunk.begin(), chunk.end());
    return png;
}

std::vector<uint8_t> IcoOf(const std::vector<std::vector<uint8_t>>& images) {
    std::vector<uint8_t> ico;
    AppendU16(ico, 0);
    AppendU16(ico, 1);
    AppendU16(ico, static_cast<uint32_t>(images.size()));
    uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
    for (const auto& image : images) {
        ico.insert(ico.end(), {0, 0, 0, 0});  // 256 x 256, as the directory can say no more
        AppendU16(ico, 1);
        AppendU16(ico, 32);
        AppendU32(ico, static_cast<uint32_t>(image.size()));
        AppendU32(ico, offset);
        offset += static_cast<uint32_t>(image.size());
    }
    for (const auto& image : images) ico.insert(ico.end(), image.begin(), image.end());
    return ico;
}
}  // namespace

// An icon of four PNGs that each claim 100 megapixels is refused from the
// claims alone: no entry is decoded (each would cost 300 MB and seconds).
TEST(ReaderBounds, IconEntriesClaimingHugeSizesAreRefusedUndecoded) {
    const std::vector<uint8_t> huge = ZeroPng(10000, 10000);
    const std::vector<uint8_t> bomb = IcoOf({huge, huge, huge, huge});
    ASSERT_LT(bomb.size(), 2'000'000u);
    const TPictureLoadResult refused = DecodeIco(bomb.data(), bomb.size());
    EXPECT_FALSE(refused.Ok);
    EXPECT_NE(refused.Error.find("10000 x 10000"), std::string::npos) << refused.Error;
    const double peak = PeakMegabytesOf([&] { return !DecodeIco(bomb.data(), bomb.size()).Ok; });
    EXPECT_GE(peak, 0);
    EXPECT_LT(peak, 20);

    // A lying entry beside a real icon image: the real one is read.
    const std::vector<uint8_t> mixed = IcoOf({huge, ZeroPng(48, 48)});
    const TPictureLoadResult icon = DecodeIco(mixed.data(), mixed.size());
    ASSERT_TRUE(icon.Ok) << icon.Error;
    EXPECT_EQ(icon.Picture.Width(), 48);
}
