/*
 * Tests the picture readers on files that the test assembles byte by byte or makes with the
 * project's writers and with ImageMagick. Little-endian helpers build BMP information headers,
 * whole BMP files, icon directories and enhanced metafiles, so a test can set one field to an
 * exact or a lying value. Each test then checks the decoded pixels or checks that an error comes
 * back. Every decoder returns a TPictureLoadResult: either Ok with a Picture read through PixelAt,
 * or an Error text. The last tests go through LoadPictureAnyCase and LoadPictureExactExtension,
 * which pick a reader from the file's extension, and through ConvertWMF2BMP.
 */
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
#include "PngReader.h"
#include "PngWriter.h"
#include "WmfWriter.h"

namespace {
// Low byte first; the casts drop any bits above 16.
void Put16(std::vector<uint8_t>& out, unsigned v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
// Two 16-bit halves, low half first: 0x12345678 is stored as 78 56 34 12.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// A 40-byte information header.
std::vector<uint8_t> InfoHeader(int32_t width, int32_t height, int bits, uint32_t compression = 0,
                                uint32_t coloursUsed = 0) {
    // Field order: size 40, width, height (a negative height means rows run top-down), planes 1,
    // bit count, compression, image size 0, two resolutions 0, colours used, important colours 0.
    std::vector<uint8_t> h;
    Put32(h, 40);
    Put32(h, static_cast<uint32_t>(width));
    Put32(h, static_cast<uint32_t>(height));
    Put16(h, 1);
    Put16(h, bits);
    Put32(h, compression);
    Put32(h, 0);
    Put32(h, 0);
    Put32(h, 0);
    Put32(h, coloursUsed);
    Put32(h, 0);
    return h;
}

// A BMP file from its header (with table) and pixel data.
std::vector<uint8_t> BmpFile(const std::vector<uint8_t>& info, const std::vector<uint8_t>& pixels) {
    // The 14-byte file header holds 'BM', the total size, a reserved 0, and a pixel offset that
    // points just past the header and `info`, so any palette appended to `info` comes before the
    // pixels.
    std::vector<uint8_t> f = {'B', 'M'};
    Put32(f, static_cast<uint32_t>(14 + info.size() + pixels.size()));
    Put32(f, 0);
    Put32(f, static_cast<uint32_t>(14 + info.size()));
    f.insert(f.end(), info.begin(), info.end());
    f.insert(f.end(), pixels.begin(), pixels.end());
    return f;
}

// Palette entries are stored blue, green, red, then a reserved byte.
void AddColour(std::vector<uint8_t>& table, uint8_t r, uint8_t g, uint8_t b) {
    table.insert(table.end(), {b, g, r, 0});
}

TPictureLoadResult Bmp(const std::vector<uint8_t>& file) { return DecodeBmp(file.data(), file.size()); }
}  // namespace

// ---- BMP ----

TEST(BmpReader, OneBitWithItsPalette) {
    // Ten 1-bit pixels fill two bytes, and each row is padded to four bytes. A set bit picks entry
    // 1 (blue); a clear bit picks entry 0 (red).
    std::vector<uint8_t> info = InfoHeader(10, 2, 1);
    AddColour(info, 255, 0, 0);
    AddColour(info, 0, 0, 255);
    // Bottom row first: 1010101010, then the top row 1100000000.
    const TPictureLoadResult r = Bmp(BmpFile(info, {0xAA, 0x80, 0, 0, 0xC0, 0x00, 0, 0}));
    ASSERT_TRUE(r.Ok) << r.Error;
    ASSERT_EQ(r.Picture.Width(), 10);
    // TBgr lists blue first, so {255, 0, 0} is entry 1 and {0, 0, 255} is entry 0. The bottom row
    // is picture row 1, and its first bit is set.
    EXPECT_EQ(PixelAt(r.Picture, 0, 1), (TBgr{255, 0, 0}));
    EXPECT_EQ(PixelAt(r.Picture, 1, 1), (TBgr{0, 0, 255}));
    EXPECT_EQ(PixelAt(r.Picture, 9, 1), (TBgr{0, 0, 255}));
    EXPECT_EQ(PixelAt(r.Picture, 1, 0), (TBgr{255, 0, 0}));
    EXPECT_EQ(PixelAt(r.Picture, 2, 0), (TBgr{0, 0, 255}));
}

TEST(BmpReader, Rle8WithRunsAbsoluteRunsDeltasAndEndCodes) {
    // Compression 1 is RLE8, and 4 colours used limits the table to four entries.
    std::vector<uint8_t> info = InfoHeader(5, 3, 8, 1, 4);
    AddColour(info, 0, 0, 0);
    AddColour(info, 255, 0, 0);
    AddColour(info, 0, 255, 0);
    AddColour(info, 0, 0, 255);
    // Rows are decoded bottom up: picture row 2, then row 1, then row 0. The absolute run has
    // three indices plus one pad byte, keeping it to an even count, and the delta moves the cursor
    // from x 0 to x 3 on the top row.
    const std::vector<uint8_t> data = {
        5, 1,             // bottom row: five of colour 1
        0, 0,             // end of line
        0, 3, 2, 3, 2, 0, // absolute: 2 3 2, padded
        2, 3,             // two of colour 3
        0, 0,             // end of line
        0, 2, 3, 0,       // delta: skip 3 to the right
        2, 2,             // two of colour 2 at x 3 and 4
        0, 1};            // end of bitmap
    const TPictureLoadResult r = Bmp(BmpFile(info, data));
    ASSERT_TRUE(r.Ok) << r.Error;
    // Names follow palette order: entry 1 is red, 2 green and 3 blue, each written blue first.
    const TBgr red{0, 0, 255}, green{0, 255, 0}, blue{255, 0, 0};
    for (int x = 0; x < 5; ++x) EXPECT_EQ(PixelAt(r.Picture, x, 2), red);
    EXPECT_EQ(PixelAt(r.Picture, 0, 1), green);
    EXPECT_EQ(PixelAt(r.Picture, 1, 1), blue);
    EXPECT_EQ(PixelAt(r.Picture, 2, 1), green);
    EXPECT_EQ(PixelAt(r.Picture, 4, 1), blue);
    // The delta skips x 0 to 2, which are never written and read as black.
    EXPECT_EQ(PixelAt(r.Picture, 0, 0), (TBgr{0, 0, 0}));  // skipped
    EXPECT_EQ(PixelAt(r.Picture, 3, 0), green);
    EXPECT_EQ(PixelAt(r.Picture, 4, 0), green);
}

TEST(BmpReader, Rle4AlternatesTheTwoColoursOfARun) {
    // Compression 2 is RLE4 with two colours. The run 3, 0x01 alternates the high nibble and the
    // low nibble, giving indices 0, 1, 0. The codes 0, 1 then end the bitmap before x 3 is
    // written.
    std::vector<uint8_t> info = InfoHeader(4, 1, 4, 2, 2);
    AddColour(info, 10, 10, 10);
    AddColour(info, 200, 200, 200);
    const TPictureLoadResult r = Bmp(BmpFile(info, {3, 0x01, 0, 1, 0, 1}));
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(PixelAt(r.Picture, 0, 0).R, 10);
    EXPECT_EQ(PixelAt(r.Picture, 1, 0).R, 200);
    EXPECT_EQ(PixelAt(r.Picture, 2, 0).R, 10);
    EXPECT_EQ(PixelAt(r.Picture, 3, 0).R, 10);  // untouched: index 0
}

TEST(BmpReader, TopDownRowsAndSixteenBitDefaults) {
    // Height -2 stores the rows top-down, so the first stored row is picture row 0. Each 3-byte
    // row is padded to 4 bytes.
    const std::vector<uint8_t> top = BmpFile(InfoHeader(1, -2, 24), {1, 2, 3, 0, 4, 5, 6, 0});
    const TPictureLoadResult r = Bmp(top);
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(PixelAt(r.Picture, 0, 0), (TBgr{1, 2, 3}));
    EXPECT_EQ(PixelAt(r.Picture, 0, 1), (TBgr{4, 5, 6}));
    // 16 bits without bit fields: 5-5-5. 0x7C00 is full red.
    const TPictureLoadResult sixteen = Bmp(BmpFile(InfoHeader(2, 1, 16), {0x00, 0x7C, 0x1F, 0x00}));
    ASSERT_TRUE(sixteen.Ok) << sixteen.Error;
    // The bytes 00 7C are read low byte first as 0x7C00, which sets all five red bits and scales
    // to 255. The bytes 1F 00 give 0x001F, which is full blue.
    EXPECT_EQ(PixelAt(sixteen.Picture, 0, 0), (TBgr{0, 0, 255}));
    EXPECT_EQ(PixelAt(sixteen.Picture, 1, 0), (TBgr{255, 0, 0}));
}

TEST(BmpReader, ThirtyTwoBitsWithUnusualBitFields) {
    // Compression 3 means three masks follow the 40-byte header. The pixel bytes 00 30 20 10 read
    // as 0x10203000, which gives red 0x10, green 0x20 and blue 0x30 under these masks.
    std::vector<uint8_t> info = InfoHeader(1, 1, 32, 3);
    Put32(info, 0xFF000000);  // red in the top byte
    Put32(info, 0x00FF0000);
    Put32(info, 0x0000FF00);
    const TPictureLoadResult r = Bmp(BmpFile(info, {0x00, 0x30, 0x20, 0x10}));
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(PixelAt(r.Picture, 0, 0), (TBgr{0x30, 0x20, 0x10}));
}

TEST(BmpReader, Os2CoreHeaderWithThreeByteColours) {
    // The 12-byte core header has 16-bit fields: width 2, height 1, planes 1, 8 bits. Its palette
    // entries have three bytes with no reserved byte; entry i holds blue i, green 0 and red 255-i.
    std::vector<uint8_t> info;
    Put32(info, 12);
    Put16(info, 2);
    Put16(info, 1);
    Put16(info, 1);
    Put16(info, 8);
    for (int i = 0; i < 256; ++i) info.insert(info.end(), {static_cast<uint8_t>(i), 0, static_cast<uint8_t>(255 - i)});
    // Index 7 maps to {7, 0, 248} and index 9 to {9, 0, 246}. The two trailing zeros pad the row
    // to four bytes.
    const TPictureLoadResult r = Bmp(BmpFile(info, {7, 9, 0, 0}));
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(PixelAt(r.Picture, 0, 0), (TBgr{7, 0, 248}));
    EXPECT_EQ(PixelAt(r.Picture, 1, 0), (TBgr{9, 0, 246}));
}

TEST(BmpReader, IndicesPastAShortPaletteReadAsBlack) {
    // Colours used 2 gives a two-entry table, so the index 200 points past it.
    std::vector<uint8_t> info = InfoHeader(3, 1, 8, 0, 2);
    AddColour(info, 255, 255, 255);
    AddColour(info, 0, 255, 0);
    const TPictureLoadResult r = Bmp(BmpFile(info, {1, 0, 200, 0}));
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(PixelAt(r.Picture, 0, 0), (TBgr{0, 255, 0}));
    EXPECT_EQ(PixelAt(r.Picture, 1, 0), (TBgr{255, 255, 255}));
    EXPECT_EQ(PixelAt(r.Picture, 2, 0), (TBgr{0, 0, 0}));
}

TEST(BmpReader, LyingHeadersGiveErrors) {
    // Each file lies in one field. Here a single row of 100000 pixels has all 300000 bytes it
    // needs, so only the width itself can be refused.
    EXPECT_FALSE(Bmp(BmpFile(InfoHeader(100000, 1, 24), std::vector<uint8_t>(300000))).Ok);
    // 20000 x 20000 pixels at 24 bits would need about 1.2 GB but only 64 bytes follow.
    EXPECT_FALSE(Bmp(BmpFile(InfoHeader(20000, 20000, 24), std::vector<uint8_t>(64))).Ok);
    // Four rows of 12 bytes need 48 bytes.
    EXPECT_FALSE(Bmp(BmpFile(InfoHeader(4, 4, 24), std::vector<uint8_t>(47))).Ok);  // one byte short
    EXPECT_FALSE(Bmp(BmpFile(InfoHeader(4, 4, 7), std::vector<uint8_t>(64))).Ok);
    // INT32_MIN would mean top-down rows, but its magnitude does not fit in int32_t.
    EXPECT_FALSE(Bmp(BmpFile(InfoHeader(4, INT32_MIN, 24), std::vector<uint8_t>(64))).Ok);
    EXPECT_FALSE(Bmp(BmpFile(InfoHeader(0, 4, 24), {})).Ok);
    EXPECT_FALSE(Bmp(BmpFile(InfoHeader(4, 4, 24, 3), std::vector<uint8_t>(64))).Ok);  // bit fields at 24
    // RLE data of two bytes for a 30000 x 30000 picture.
    EXPECT_FALSE(Bmp(BmpFile(InfoHeader(30000, 30000, 8, 1), {0, 1})).Ok);               // RLE claiming too much
    std::vector<uint8_t> big = InfoHeader(4, 4, 24);
    // The header claims 200 bytes, but only 50 follow the file header.
    big[0] = 200;  // header size past the file
    EXPECT_FALSE(Bmp(BmpFile(big, std::vector<uint8_t>(10))).Ok);
    EXPECT_FALSE(Bmp({'B', 'M'}).Ok);
    EXPECT_FALSE(DecodePackedDib(nullptr, 0).Ok);
}

// ---- ICO ----

namespace {
// An icon image as a DIB: the header's height counts the mask too.
std::vector<uint8_t> IconDib(int size, uint8_t b, uint8_t g, uint8_t r) {
    // The header's height is twice the size because it counts the mask rows too. The 24-bit colour
    // rows are padded to four bytes and are followed by an all-zero 1-bit mask.
    std::vector<uint8_t> dib = InfoHeader(size, size * 2, 24);
    const int stride = (size * 3 + 3) / 4 * 4;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < stride; ++x) dib.push_back(x < size * 3 ? (x % 3 == 0 ? b : x % 3 == 1 ? g : r) : 0);
    // Mask rows are padded to 32 bits: size 16 gives (16+31)/32*4 = 4 bytes.
    const int maskStride = (size + 31) / 32 * 4;
    dib.insert(dib.end(), static_cast<size_t>(maskStride) * size, 0);
    return dib;
}

// The directory has reserved 0, type 1 and an image count. Each 16-byte entry holds width and
// height (as the low byte, so 256 would be stored as 0), colour count, reserved, planes, bit
// count, byte size and offset.
std::vector<uint8_t> IconFile(const std::vector<std::pair<int, std::vector<uint8_t>>>& images) {
    std::vector<uint8_t> f;
    Put16(f, 0);
    Put16(f, 1);
    Put16(f, static_cast<unsigned>(images.size()));
    // The first image starts just past the directory, at 6 + 16n bytes; each later offset grows by
    // the size of the image before it.
    uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
    for (const auto& [size, data] : images) {
        f.insert(f.end(), {static_cast<uint8_t>(size & 0xFF), static_cast<uint8_t>(size & 0xFF), 0, 0});
        Put16(f, 1);
        Put16(f, 24);
        Put32(f, static_cast<uint32_t>(data.size()));
        Put32(f, offset);
        offset += static_cast<uint32_t>(data.size());
    }
    for (const auto& image : images) f.insert(f.end(), image.second.begin(), image.second.end());
    return f;
}
}  // namespace

TEST(IcoReader, TakesTheLargestImage) {
    // The entries are out of size order, so the reader must compare sizes rather than take the
    // last or the first entry.
    const std::vector<uint8_t> ico = IconFile({{16, IconDib(16, 1, 2, 3)}, {32, IconDib(32, 9, 8, 7)}, {8, IconDib(8, 4, 4, 4)}});
    const TPictureLoadResult r = DecodeIco(ico.data(), ico.size());
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(r.Picture.Width(), 32);
    EXPECT_EQ(r.Picture.Height(), 32);
    EXPECT_EQ(PixelAt(r.Picture, 5, 5), (TBgr{9, 8, 7}));
}

TEST(IcoReader, ReadsPngImagesAndFallsBackWhenTheLargestIsDamaged) {
    const std::vector<uint8_t> png = EncodePng(UniformFrame(48, 48, 50, 60, 70));
    std::vector<uint8_t> broken = png;
    // The first 40 bytes of the PNG keep its header but lose the image data.
    broken.resize(40);
    const std::vector<uint8_t> withPng = IconFile({{16, IconDib(16, 1, 2, 3)}, {48, png}});
    const TPictureLoadResult r = DecodeIco(withPng.data(), withPng.size());
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(r.Picture.Width(), 48);
    EXPECT_EQ(PixelAt(r.Picture, 0, 0), (TBgr{50, 60, 70}));

    // The largest entry fails to decode, so the reader falls back to the 16-pixel image.
    const std::vector<uint8_t> damaged = IconFile({{16, IconDib(16, 1, 2, 3)}, {48, broken}});
    const TPictureLoadResult fallback = DecodeIco(damaged.data(), damaged.size());
    ASSERT_TRUE(fallback.Ok) << fallback.Error;
    EXPECT_EQ(fallback.Picture.Width(), 16);

    std::vector<uint8_t> lying = IconFile({{16, IconDib(16, 1, 2, 3)}});
    // Byte 4 is the low byte of the image count.
    lying[4] = 0xFF;  // 255 entries, directory past the end
    EXPECT_FALSE(DecodeIco(lying.data(), lying.size()).Ok);
}

// ---- metafiles ----

TEST(MetafileReader, AWmfWithoutPlaceableHeaderTakesItsWindowExtent) {
    const TFrameBitmap frame = PatternFrame(30, 20);
    std::vector<uint8_t> wmf = EncodeWmf(frame);
    // Dropping the first 22 bytes removes the placeable header. The size then comes from the
    // window records, which still give 30 x 20, so the picture matches the frame exactly.
    wmf.erase(wmf.begin(), wmf.begin() + 22);
    const TPictureLoadResult r = DecodeWmf(wmf.data(), wmf.size());
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(r.Picture, frame);
}

TEST(MetafileReader, APlaceableBoxInOtherUnitsScalesThePicture) {
    const TFrameBitmap frame = UniformFrame(30, 20, 0, 200, 0);
    std::vector<uint8_t> wmf = EncodeWmf(frame);
    // 1440 units per inch with a box of 720 x 480 units: 48 x 32 pixels.
    wmf[10] = 720 & 0xFF, wmf[11] = 720 >> 8, wmf[12] = 480 & 0xFF, wmf[13] = 480 >> 8;
    wmf[14] = 1440 & 0xFF, wmf[15] = 1440 >> 8;
    // The window records of the metafile still say 30 x 20: the bitmap fills the picture.
    const TPictureLoadResult r = DecodeWmf(wmf.data(), wmf.size());
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(r.Picture.Width(), 48);
    EXPECT_EQ(r.Picture.Height(), 32);
    // The bottom-right pixel has the frame's colour, which shows the bitmap was stretched to the
    // far corner.
    EXPECT_EQ(PixelAt(r.Picture, 47, 31), (TBgr{0, 200, 0}));
}

TEST(MetafileReader, WmfRecordsRunningPastTheEndAreErrors) {
    const std::vector<uint8_t> good = EncodeWmf(PatternFrame(8, 8));
    std::vector<uint8_t> cut = good;
    // Cutting 40 bytes leaves the last records pointing past the end of the data.
    cut.resize(good.size() - 40);
    EXPECT_FALSE(DecodeWmf(cut.data(), cut.size()).Ok);
    std::vector<uint8_t> lying = good;
    // The StretchDIB record starts after the 22-byte placeable header, the 18-byte metafile header
    // and two 10-byte records. Its first four bytes are the record size.
    const size_t stretch = 22 + 18 + 10 + 10;
    lying[stretch + 3] = 0x7F;  // the StretchDIB record claims gigabytes
    EXPECT_FALSE(DecodeWmf(lying.data(), lying.size()).Ok);
    std::vector<uint8_t> zero = good;
    // A record size of zero.
    zero[stretch] = zero[stretch + 1] = zero[stretch + 2] = zero[stretch + 3] = 0;
    EXPECT_FALSE(DecodeWmf(zero.data(), zero.size()).Ok);
    std::vector<uint8_t> huge = good;
    // Bytes 10 to 13 are the box's right and bottom; 0x7F7F is 32639 each way.
    huge[10] = huge[11] = huge[12] = huge[13] = 0x7F;  // 32639 x 32639 from a small file
    EXPECT_FALSE(DecodeWmf(huge.data(), huge.size()).Ok);
}

namespace {
// An enhanced metafile whose frame is `width` x `height` pixels at 96 per
// inch, with one StretchDIBits record drawing `picture` at (x, y).
std::vector<uint8_t> EmfWith(const TFrameBitmap& picture, int width, int height, int x, int y) {
    // headerBytes is where the pixels start inside the packed DIB; the record below splits the DIB
    // into header and pixels at that point.
    const std::vector<uint8_t> dib = EncodeDib(picture);
    const size_t headerBytes = PackedDibPixelOffset(dib.data(), dib.size());
    std::vector<uint8_t> f;
    Put32(f, 1);
    Put32(f, 88);
    // Bounds are inclusive device pixels, so a width of 40 ends at 39.
    for (int32_t v : {0, 0, width - 1, height - 1}) Put32(f, static_cast<uint32_t>(v));  // bounds
    // The frame is in hundredths of a millimetre at 96 pixels per inch: 40 pixels gives 40*2540/96
    // = 1058.
    for (int32_t v : {0, 0, width * 2540 / 96, height * 2540 / 96}) Put32(f, static_cast<uint32_t>(v));  // frame
    Put32(f, 0x464D4520);
    Put32(f, 0x10000);
    Put32(f, 0);  // bytes, below
    // Three records: this header, the StretchDIBits record and the end record.
    Put32(f, 3);
    Put16(f, 1);
    Put16(f, 0);
    Put32(f, 0);
    Put32(f, 0);
    Put32(f, 0);
    Put32(f, 960);  // device 960 x 960 pixels on 254 x 254 mm: 96 per inch
    Put32(f, 960);
    Put32(f, 254);
    Put32(f, 254);
    const size_t record = f.size();
    // Record type 81 has 80 fixed bytes before the DIB. Its header offset (80) and pixel offset
    // (80 + headerBytes) are counted from the record's start, and its destination size equals the
    // source size, so nothing is scaled.
    Put32(f, 81);
    Put32(f, static_cast<uint32_t>(80 + dib.size()));
    for (int i = 0; i < 4; ++i) Put32(f, 0);  // bounds
    Put32(f, static_cast<uint32_t>(x));
    Put32(f, static_cast<uint32_t>(y));
    Put32(f, 0);
    Put32(f, 0);
    Put32(f, static_cast<uint32_t>(picture.Width()));
    Put32(f, static_cast<uint32_t>(picture.Height()));
    Put32(f, 80);
    Put32(f, static_cast<uint32_t>(headerBytes));
    Put32(f, static_cast<uint32_t>(80 + headerBytes));
    Put32(f, static_cast<uint32_t>(dib.size() - headerBytes));
    Put32(f, 0);
    Put32(f, 0x00CC0020);
    Put32(f, static_cast<uint32_t>(picture.Width()));
    Put32(f, static_cast<uint32_t>(picture.Height()));
    f.insert(f.end(), dib.begin(), dib.end());
    (void)record;
    // End record of 20 bytes: no palette entries, an offset of 16, and the size repeated last.
    Put32(f, 14);
    Put32(f, 20);
    Put32(f, 0);
    Put32(f, 16);
    Put32(f, 20);
    // Patches the total size into the header field at byte 48. Only three bytes are set, which
    // holds for files under 16 MB.
    f[48] = static_cast<uint8_t>(f.size()), f[49] = static_cast<uint8_t>(f.size() >> 8),
    f[50] = static_cast<uint8_t>(f.size() >> 16);
    return f;
}
}  // namespace

TEST(MetafileReader, EmfTakesItsFrameSizeAndDrawsStretchDiBits) {
    const TFrameBitmap picture = PatternFrame(10, 6);
    // A 10 x 6 picture drawn at (5, 7) on a 40 x 30 frame; everything outside it must stay white.
    const std::vector<uint8_t> emf = EmfWith(picture, 40, 30, 5, 7);
    const TPictureLoadResult r = DecodeEmf(emf.data(), emf.size());
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(r.Picture.Width(), 40);
    EXPECT_EQ(r.Picture.Height(), 30);
    EXPECT_EQ(PixelAt(r.Picture, 0, 0), (TBgr{255, 255, 255}));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x) ASSERT_EQ(PixelAt(r.Picture, 5 + x, 7 + y), PixelAt(picture, x, y)) << x << "," << y;
    // x 15 is the first column right of the drawn picture.
    EXPECT_EQ(PixelAt(r.Picture, 15, 7), (TBgr{255, 255, 255}));
}

TEST(MetafileReader, EmfOffsetsOutsideTheRecordAreErrors) {
    std::vector<uint8_t> emf = EmfWith(PatternFrame(4, 4), 8, 8, 0, 0);
    std::vector<uint8_t> lying = emf;
    // The record starts at byte 88, just after the header.
    lying[88 + 56] = 0xFF, lying[88 + 57] = 0xFF;  // pixel offset far past the record
    EXPECT_FALSE(DecodeEmf(lying.data(), lying.size()).Ok);
    std::vector<uint8_t> longRecord = emf;
    // Byte 6 of the record is the third byte of its size; 0x10 there adds 0x100000 bytes.
    longRecord[88 + 6] = 0x10;  // record length past the end
    EXPECT_FALSE(DecodeEmf(longRecord.data(), longRecord.size()).Ok);
}

// ---- PNG, JPEG, GIF variants made by ImageMagick ----

class ConvertedPictures : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_TOOL("convert");
        Source = NaturalFrame(67, 45);
        // Each test writes the source once as BMP into its own temporary folder; every conversion
        // reads that file.
        WriteBytes(Folder.Path("source.bmp"), EncodeBmp(Source));
    }
    // Converts the source with the given options into `name` (with an
    // optional output format such as "PNG8:") and reads it back.
    TPictureLoadResult Converted(const std::string& options, const std::string& name, const std::string& format = "") {
        // Paths are single-quoted so the shell keeps them whole. The format prefix, such as PNG8:,
        // goes directly before the output name, as ImageMagick expects.
        const TToolRun run =
            RunTool("convert '" + Folder.Path("source.bmp") + "' " + options + " " + format + "'" + Folder.Path(name) + "'");
        EXPECT_EQ(run.ExitCode, 0) << run.Output;
        return LoadPictureAnyCase(Folder.Path(name));
    }
    TTempFolder Folder;
    TFrameBitmap Source;
};

TEST_F(ConvertedPictures, PngOfEveryColourTypeAndDepth) {
    struct TCase {
        const char* Options;
        double Tolerance;
    };
    // Tolerances are mean differences per channel: a 1-bit grey image allows 200 and 8-bit grey
    // allows 60, while 16-bit, alpha and interlaced PNGs must stay within 0.6.
    for (const TCase& c : {TCase{"-type Grayscale -depth 1", 200}, TCase{"-type Grayscale -depth 8", 60},
                           TCase{"-depth 16", 0.6}, TCase{"-alpha set -channel A -evaluate set 50% +channel", 0.6},
                           TCase{"-interlace PNG", 0.6}}) {
        SCOPED_TRACE(c.Options);
        const TPictureLoadResult r = Converted(c.Options, "v.png");
        ASSERT_TRUE(r.Ok) << r.Error;
        EXPECT_EQ(r.Picture.Width(), 67);
        EXPECT_EQ(r.Picture.Height(), 45);
        EXPECT_LT(MeanAbsoluteDifference(r.Picture, Source), c.Tolerance);
    }
    // PNG8 quantises to a palette, so some loss is allowed.
    const TPictureLoadResult palette = Converted("", "v8.png", "PNG8:");
    ASSERT_TRUE(palette.Ok) << palette.Error;
    EXPECT_LT(MeanAbsoluteDifference(palette.Picture, Source), 8.0);
}

TEST_F(ConvertedPictures, ProgressiveGreyAndCmykJpeg) {
    for (const char* options : {"-interlace JPEG -quality 95", "-colorspace Gray -quality 95", "-colorspace CMYK -quality 95"}) {
        SCOPED_TRACE(options);
        const TPictureLoadResult r = Converted(options, "v.jpeg");
        ASSERT_TRUE(r.Ok) << r.Error;
        EXPECT_EQ(r.Picture.Width(), 67);
        // Grey JPEG drops colour and allows 60; progressive and CMYK allow 6.
        EXPECT_LT(MeanAbsoluteDifference(r.Picture, Source), std::string(options).find("Gray") != std::string::npos ? 60 : 6.0);
    }
}

TEST_F(ConvertedPictures, InterlacedGif) {
    const TPictureLoadResult r = Converted("-interlace GIF", "v.gif");
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(r.Picture.Height(), 45);
    EXPECT_LT(MeanAbsoluteDifference(r.Picture, Source), 8.0);
}

// ---- GIF details ----

TEST(GifReader, AnImageSmallerThanTheScreenSitsOnTheBackground) {
    const TFrameBitmap frame = UniformFrame(4, 3, 0, 0, 255);
    // Netscape216 still writes a 768-byte global table, as the descriptor check below confirms.
    std::vector<uint8_t> gif = EncodeGif(frame, TGifReduction::Netscape216, TDitherMode::Nearest);
    // Screen 10 x 8; the image descriptor (after the 768-byte table) moves to (5, 4).
    gif[6] = 10, gif[8] = 8;
    gif[11] = 0;  // background: entry 0, black
    // The descriptor follows the 13-byte header and the 256-entry table.
    const size_t descriptor = 13 + 768;
    ASSERT_EQ(gif[descriptor], 0x2C);
    // Bytes 1 and 3 after the 0x2C marker are the low bytes of the image's left and top.
    gif[descriptor + 1] = 5, gif[descriptor + 3] = 4;
    const TPictureLoadResult r = DecodeGif(gif.data(), gif.size());
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(r.Picture.Width(), 10);
    EXPECT_EQ(r.Picture.Height(), 8);
    EXPECT_EQ(PixelAt(r.Picture, 0, 0), (TBgr{0, 0, 0}));
    EXPECT_EQ(PixelAt(r.Picture, 5, 4), (TBgr{0, 0, 255}));
    EXPECT_EQ(PixelAt(r.Picture, 8, 6), (TBgr{0, 0, 255}));
    EXPECT_EQ(PixelAt(r.Picture, 9, 7), (TBgr{0, 0, 0}));
}

TEST(GifReader, LzwCodesOutOfRangeAreAnError) {
    // A 2 x 2 image with 1-bit codes (clear 2, end 3, first free 4) whose
    // data starts with code 7, beyond every code defined so far.
    const std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0x80, 0, 0,
                                      0, 0, 0, 255, 255, 255,
                                      0x2C, 0, 0, 0, 0, 2, 0, 2, 0, 0,
                                      2, 2, 0x3C, 0xFF, 0, 0x3B};
    // An out-of-range code must end in an error with a reason rather than a read from an unset
    // table entry.
    const TPictureLoadResult r = DecodeGif(gif.data(), gif.size());
    EXPECT_FALSE(r.Ok);
    EXPECT_FALSE(r.Error.empty());
}

// ---- JPEG and PNG damage ----

TEST(Readers, TruncatedJpegAndPngGiveErrorsOrAPictureButNeverCrash) {
    const TFrameBitmap frame = NaturalFrame(64, 48);
    const std::vector<uint8_t> jpeg = EncodeJpeg(frame, 80), png = EncodePng(frame);
    // The first 100 bytes end inside the tables, before any image data.
    EXPECT_FALSE(DecodeJpeg(jpeg.data(), 100).Ok);  // inside the tables
    EXPECT_FALSE(DecodePng(png.data(), 40).Ok);
    EXPECT_FALSE(DecodePng(png.data(), png.size() / 2).Ok);
    // A half file may decode or fail; if it decodes, only the width is checked.
    const TPictureLoadResult half = DecodeJpeg(jpeg.data(), jpeg.size() / 2);  // the library fills the rest
    if (half.Ok) {
        EXPECT_EQ(half.Picture.Width(), 64);
    }
    std::vector<uint8_t> wide = png;
    // Byte 16 is the top byte of the IHDR width, just past the 8-byte signature and the chunk's
    // length and type. Setting it to 0x7F makes the width at least 0x7F000000 and also breaks the
    // chunk's CRC.
    wide[16] = 0x7F;  // width 2^31-ish: CRC and limits refuse it
    EXPECT_FALSE(DecodePng(wide.data(), wide.size()).Ok);
}

// ---- reader choice by extension ----

TEST(PictureLoading, AnyCaseTakesEveryLetterCaseAndJpegIcoEmfTheExactFormTakesLowerCaseOnly) {
    TTempFolder folder;
    const TFrameBitmap frame = PatternFrame(12, 9);
    WriteBytes(folder.Path("a.png"), EncodePng(frame));
    WriteBytes(folder.Path("a.PNG"), EncodePng(frame));
    WriteBytes(folder.Path("a.Jpeg"), EncodeJpeg(frame, 90));
    WriteBytes(folder.Path("a.jpg"), EncodeJpeg(frame, 90));
    WriteBytes(folder.Path("a.Gif"), EncodeGif(frame, TGifReduction::Optimal, TDitherMode::Nearest));
    WriteBytes(folder.Path("a.BMP"), EncodeBmp(frame));
    WriteBytes(folder.Path("a.wmf"), EncodeWmf(frame));
    WriteBytes(folder.Path("a.EMF"), EmfWith(frame, 12, 9, 0, 0));
    WriteBytes(folder.Path("a.ico"), IconFile({{16, IconDib(16, 1, 2, 3)}}));
    // BMP data behind a .tif extension, which neither loader accepts.
    WriteBytes(folder.Path("a.tif"), EncodeBmp(frame));

    for (const char* name : {"a.png", "a.PNG", "a.Jpeg", "a.jpg", "a.Gif", "a.BMP", "a.wmf", "a.EMF", "a.ico"}) {
        const TPictureLoadResult r = LoadPictureAnyCase(folder.Path(name));
        EXPECT_TRUE(r.Ok) << name << ": " << r.Error;
    }
    EXPECT_EQ(LoadPictureAnyCase(folder.Path("a.PNG")).Picture, frame);
    EXPECT_EQ(LoadPictureAnyCase(folder.Path("a.BMP")).Picture, frame);
    EXPECT_EQ(LoadPictureAnyCase(folder.Path("a.EMF")).Picture, frame);

    EXPECT_TRUE(LoadPictureExactExtension(folder.Path("a.png")).Ok);
    EXPECT_TRUE(LoadPictureExactExtension(folder.Path("a.jpg")).Ok);
    EXPECT_TRUE(LoadPictureExactExtension(folder.Path("a.wmf")).Ok);
    // The exact form is given lowercase png, jpg and wmf above and accepts them. It refuses the
    // other letter cases, and refuses .ico even in lower case.
    for (const char* name : {"a.PNG", "a.Jpeg", "a.Gif", "a.BMP", "a.EMF", "a.ico", "a.tif"})
        EXPECT_FALSE(LoadPictureExactExtension(folder.Path(name)).Ok) << name;
    const TPictureLoadResult tif = LoadPictureAnyCase(folder.Path("a.tif"));
    EXPECT_FALSE(tif.Ok);
    // The error text names the file it failed on.
    EXPECT_NE(tif.Error.find("a.tif"), std::string::npos);

    // A file whose content is not what its extension says fails with a reason.
    WriteBytes(folder.Path("png-inside.jpg"), EncodePng(frame));
    const TPictureLoadResult wrong = LoadPictureExactExtension(folder.Path("png-inside.jpg"));
    EXPECT_FALSE(wrong.Ok);
    // The exact form trusts the extension and runs the JPEG reader, whose error text says what
    // went wrong.
    EXPECT_NE(wrong.Error.find("not a JPEG file"), std::string::npos) << wrong.Error;
    // Missing files and folders.
    EXPECT_FALSE(LoadPictureAnyCase(folder.Path("none.png")).Ok);
    std::filesystem::create_directory(folder.Path("dir.png"));
    // A folder with a picture extension must fail rather than be read.
    EXPECT_FALSE(LoadPictureAnyCase(folder.Path("dir.png")).Ok);
}

TEST(PictureLoading, ConvertWmf2BmpLeavesThePictureAsItWasOnFailure) {
    TTempFolder folder;
    WriteBytes(folder.Path("bad.wmf"), {1, 2, 3});
    TFrameBitmap picture = PatternFrame(5, 5);
    const TFrameBitmap before = picture;
    std::string error;
    // The third argument receives the error text. The picture must stay exactly as it was before
    // the call.
    EXPECT_FALSE(ConvertWMF2BMP(folder.Path("bad.wmf"), picture, &error));
    EXPECT_EQ(picture, before);
    EXPECT_NE(error.find("bad.wmf"), std::string::npos);
}
