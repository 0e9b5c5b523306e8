// The TIFF writer's byte layout, checked against the stored-file layout and
// against libtiff's own tools.
#include <gtest/gtest.h>

#include <map>

#include "ArchiveTestSupport.h"
#include "Bmp2Tiff.h"
#include "FrameHelpers.h"
#include "ImageFiles.h"

namespace {

// Little-endian reads; at() throws on a short file instead of reading past it, and Get32 joins two
// halves, so bytes 28 00 00 00 give 40.
uint32_t Get16(const std::vector<uint8_t>& f, size_t at) { return f.at(at) | f.at(at + 1) << 8; }
uint32_t Get32(const std::vector<uint8_t>& f, size_t at) {
    return Get16(f, at) | Get16(f, at + 2) << 16;
}

struct TEntry {
    uint32_t Type = 0, Count = 0, Value = 0;
};

// The first directory's entries in file order, read by hand.
struct TDirectory {
    uint32_t Offset = 0;
    std::vector<uint32_t> Tags;
    std::map<uint32_t, TEntry> Entries;
    // Starts at 0xFFFFFFFF so a check that Next is 0 proves the link was actually read.
    uint32_t Next = 0xFFFFFFFF;
};

// Reads the directory offset at byte 4, a two-byte entry count, then 12-byte entries (tag, type,
// count, value field) and the next-directory link; with 15 entries at offset 30, entries span 32
// to 211 and the link sits at 212.
TDirectory ReadDirectory(const std::vector<uint8_t>& f) {
    TDirectory d;
    d.Offset = Get32(f, 4);
    const uint32_t count = Get16(f, d.Offset);
    for (uint32_t i = 0; i < count; ++i) {
        const size_t at = d.Offset + 2 + 12 * i;
        TEntry e{Get16(f, at + 2), Get32(f, at + 4), Get32(f, at + 8)};
        // A single SHORT sits in the first two bytes of the value field, so it is re-read as 16
        // bits and the other two must be zero.
        if (e.Type == 3 && e.Count == 1) {
            EXPECT_EQ(Get16(f, at + 10), 0u) << "upper half of a SHORT value field";
            e.Value = Get16(f, at + 8);
        }
        // Tags keeps file order for the sorting check, while Entries is keyed by tag and would
        // keep only the last of a duplicate.
        d.Tags.push_back(Get16(f, at));
        d.Entries[Get16(f, at)] = e;
    }
    d.Next = Get32(f, d.Offset + 2 + 12 * count);
    return d;
}

// Palette of 2^bits entries (red i, green 255-i, blue i*3 cut to a byte); every byte of each row,
// padding included, is x*7+y so packed pixels vary.
TFrameBitmap PaletteFrame(int width, int height, int bits) {
    TFrameBitmap frame(width, height, bits);
    frame.Palette().resize(size_t{1} << bits);
    for (size_t i = 0; i < frame.Palette().size(); ++i)
        frame.Palette()[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                              static_cast<uint8_t>(i * 3)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < frame.Stride(); ++x) frame.Row(y)[x] = static_cast<uint8_t>(x * 7 + y);
    return frame;
}

// Blue x, green y, red x+y+1 make the channel order visible; the fourth byte of 32-bit pixels is
// 0xEE so any leak of it would show.
TFrameBitmap TrueColourFrame(int width, int height, int bits) {
    TFrameBitmap frame(width, height, bits);
    const int pixel = bits / 8;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = frame.Row(y) + x * pixel;
            p[0] = static_cast<uint8_t>(x);          // blue
            p[1] = static_cast<uint8_t>(y);          // green
            p[2] = static_cast<uint8_t>(x + y + 1);  // red
            if (pixel == 4) p[3] = 0xEE;             // ignored
        }
    return frame;
}

// One layout of the stored files.
struct TLayoutCase {
    const char* Name;
    TFrameBitmap Frame;
    uint32_t EntryCount;
    uint32_t Width;          // ImageWidth written
    uint32_t StripOffset;
    uint32_t StripBytes;
    uint32_t XResolution;    // offset of the value
    uint32_t Software;
    uint32_t Directory;
    uint16_t Photometric;
};
void PrintTo(const TLayoutCase& c, std::ostream* os) { *os << c.Name; }

class TiffLayout : public testing::TestWithParam<TLayoutCase> {};

// Checks the "II" byte order and 42, the directory position, ascending tags, no next directory,
// and that the file ends right after it: for 3x3, 67 + 2 + 180 + 4 = 253 bytes.
TEST_P(TiffLayout, BlocksEntriesAndOffsetsAsStored) {
    const TLayoutCase& c = GetParam();
    const std::vector<uint8_t> file = BitmapToTiffStream(c.Frame);
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(file[0], 'I');
    EXPECT_EQ(file[1], 'I');
    EXPECT_EQ(Get16(file, 2), 42u);

    const TDirectory d = ReadDirectory(file);
    EXPECT_EQ(d.Offset, c.Directory);
    EXPECT_EQ(d.Tags.size(), c.EntryCount);
    EXPECT_TRUE(std::is_sorted(d.Tags.begin(), d.Tags.end()));
    EXPECT_EQ(d.Next, 0u);
    EXPECT_EQ(file.size(), c.Directory + 2 + 12 * c.EntryCount + 4)
        << "nothing after the directory";

    const auto& e = d.Entries;
    // Standard tags: NewSubfileType 0, width, height, no compression, photometric, one strip
    // holding every row, its byte count, X and Y resolution 8 bytes apart, resolution unit 2, and
    // a ten-byte ASCII Software text.
    EXPECT_EQ(e.at(254).Value, 0u);
    EXPECT_EQ(e.at(256).Value, c.Width);
    EXPECT_EQ(e.at(257).Value, static_cast<uint32_t>(c.Frame.Height()));
    EXPECT_EQ(e.at(259).Value, 1u);
    EXPECT_EQ(e.at(262).Value, c.Photometric);
    EXPECT_EQ(e.at(273).Value, c.StripOffset);
    EXPECT_EQ(e.at(278).Value, static_cast<uint32_t>(c.Frame.Height()));
    EXPECT_EQ(e.at(279).Value, c.StripBytes);
    EXPECT_EQ(e.at(282).Value, c.XResolution);
    EXPECT_EQ(e.at(283).Value, c.XResolution + 8);
    EXPECT_EQ(e.at(296).Value, 2u);
    EXPECT_EQ(e.at(305).Type, 2u);
    EXPECT_EQ(e.at(305).Count, 10u);
    EXPECT_EQ(e.at(305).Value, c.Software);
    // Both resolutions are stored as the rational 877/10.
    EXPECT_EQ(Get32(file, c.XResolution), 877u);
    EXPECT_EQ(Get32(file, c.XResolution + 4), 10u);
    EXPECT_EQ(Get32(file, c.XResolution + 8), 877u);
    EXPECT_EQ(Get32(file, c.XResolution + 12), 10u);
    EXPECT_EQ(std::string(file.begin() + c.Software, file.begin() + c.Software + 10), "Nurbo soft");
    EXPECT_EQ(c.StripOffset + c.StripBytes <= c.Directory, true);
}

// True colour: resolutions at 8, BitsPerSample at 24, Software at 30, strip at 40; 32-bit frames
// shrink to 3 bytes per pixel. 8-bit palette: a 1536-byte colour map from 8, so resolutions at
// 1544, strip at 1570. 4-bit at width 102: 96-byte map, 100 pixels kept, 10 rows of 50 bytes.
// Bilevel: no map, 14 entries, 50 rows of 13 bytes from 8.
INSTANTIATE_TEST_SUITE_P(
    StoredLayouts, TiffLayout,
    testing::Values(
        TLayoutCase{"TrueColour352x288", TrueColourFrame(352, 288, 24), 15, 352, 40, 3 * 352 * 288,
                    8, 30, 40 + 3 * 352 * 288, 2},
        TLayoutCase{"TrueColour32Bit352x288", TrueColourFrame(352, 288, 32), 15, 352, 40,
                    3 * 352 * 288, 8, 30, 40 + 3 * 352 * 288, 2},
        TLayoutCase{"TrueColour320x240", TrueColourFrame(320, 240, 24), 15, 320, 40, 3 * 320 * 240,
                    8, 30, 40 + 3 * 320 * 240, 2},
        TLayoutCase{"OddDirectory3x3", TrueColourFrame(3, 3, 24), 15, 3, 40, 27, 8, 30, 67, 2},
        TLayoutCase{"Palette8Bit100x50", PaletteFrame(100, 50, 8), 15, 100, 1570, 5000, 1544, 1560,
                    6570, 3},
        TLayoutCase{"Palette4Bit102Wide", PaletteFrame(102, 10, 4), 15, 100, 130, 500, 104, 120,
                    630, 3},
        TLayoutCase{"Bilevel100x50", PaletteFrame(100, 50, 1), 14, 100, 8, 650, 658, 674, 684, 1}),
    [](const testing::TestParamInfo<TLayoutCase>& c) { return std::string(c.param.Name); });

// BitsPerSample has count 3, so its value field is the offset 24 holding three 8s; SamplesPerPixel
// 3 and PlanarConfiguration 1 store the channels interleaved.
TEST(TiffTrueColour, BitsPerSampleValuesAndPlanarConfiguration) {
    const std::vector<uint8_t> file = BitmapToTiffStream(TrueColourFrame(4, 2, 24));
    const TDirectory d = ReadDirectory(file);
    EXPECT_EQ(d.Entries.at(258).Count, 3u);
    EXPECT_EQ(d.Entries.at(258).Value, 24u);
    EXPECT_EQ(Get16(file, 24), 8u);
    EXPECT_EQ(Get16(file, 26), 8u);
    EXPECT_EQ(Get16(file, 28), 8u);
    EXPECT_EQ(d.Entries.at(277).Value, 3u);
    EXPECT_EQ(d.Entries.at(284).Value, 1u);
}

// Strip at 40, top row first, 3 bytes per pixel in red, green, blue order for both depths, so the
// 32-bit fourth byte never reaches the file.
TEST(TiffTrueColour, PixelsTopRowFirstInRedGreenBlueOrder) {
    for (const int bits : {24, 32}) {
        SCOPED_TRACE(bits);
        const TFrameBitmap frame = TrueColourFrame(5, 3, bits);
        const std::vector<uint8_t> file = BitmapToTiffStream(frame);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) {
                const size_t at = 40 + 3 * (y * 5 + x);
                EXPECT_EQ(file[at], x + y + 1);  // red
                EXPECT_EQ(file[at + 1], y);      // green
                EXPECT_EQ(file[at + 2], x);      // blue
            }
    }
}

// The colour map at 8 holds 256 reds, then greens at +512 and blues at +1024, each byte times 256;
// entry 0's green is 255, giving 65280.
TEST(TiffPalette, ColourMapIsRedsGreensBluesTimes256) {
    const TFrameBitmap frame = PaletteFrame(8, 2, 8);
    const std::vector<uint8_t> file = BitmapToTiffStream(frame);
    EXPECT_EQ(ReadDirectory(file).Entries.at(320).Count, 768u);
    EXPECT_EQ(ReadDirectory(file).Entries.at(320).Value, 8u);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(Get16(file, 8 + 2 * i), frame.Palette()[i].Red * 256u);
        EXPECT_EQ(Get16(file, 8 + 512 + 2 * i), frame.Palette()[i].Green * 256u);
        EXPECT_EQ(Get16(file, 8 + 1024 + 2 * i), frame.Palette()[i].Blue * 256u);
    }
    EXPECT_EQ(Get16(file, 8 + 512), 65280u) << "a component of 255";
}

// With the palette cut to 3 entries, the map still has 16 per channel (48) and entry 3 is zero;
// each 102-pixel row keeps 50 bytes, 100 pixels at two per byte.
TEST(TiffPalette, FourBitRowsDropPixelsBeyondMultipleOfFourAndShortTableFillsWithZero) {
    TFrameBitmap frame = PaletteFrame(102, 3, 4);
    frame.Palette().resize(3);
    const std::vector<uint8_t> file = BitmapToTiffStream(frame);
    const TDirectory d = ReadDirectory(file);
    EXPECT_EQ(d.Entries.at(320).Count, 48u);
    EXPECT_EQ(d.Entries.at(258).Value, 4u);
    for (int y = 0; y < 3; ++y)
        for (int i = 0; i < 50; ++i) EXPECT_EQ(file[130 + y * 50 + i], frame.Row(y)[i]);
    EXPECT_EQ(Get16(file, 8 + 2 * 3), 0u) << "entry past the table";
}

// 100 one-bit pixels round up to 13 bytes per row, stored from offset 8 in the frame's row order
// with no colour map tag.
TEST(TiffBilevel, RowsCopiedAsStoredWithoutColourMap) {
    const TFrameBitmap frame = PaletteFrame(100, 50, 1);
    const std::vector<uint8_t> file = BitmapToTiffStream(frame);
    EXPECT_EQ(ReadDirectory(file).Entries.count(320), 0u);
    for (int y = 0; y < 50; ++y)
        EXPECT_TRUE(std::equal(frame.Row(y), frame.Row(y) + 13, file.begin() + 8 + 13 * y));
}

// An empty frame and 16- or 15-bit frames produce an empty stream.
TEST(TiffNothingToWrite, NoPixelsOrUnsupportedDepthGiveNoStream) {
    EXPECT_TRUE(BitmapToTiffStream(TFrameBitmap()).empty());
    EXPECT_TRUE(BitmapToTiffStream(TFrameBitmap(4, 4, 16)).empty());
    EXPECT_TRUE(BitmapToTiffStream(TFrameBitmap(4, 4, 15)).empty());
}

// An empty file would pass for a stored picture and could wipe a good one;
// the file writer refuses instead and leaves what is there.
TEST(TiffFile, NothingToWriteLeavesAnExistingFileAndReportsIt) {
    TTempFolder folder;
    const std::string path = folder.Path("kept.tif");
    WriteBytes(path, "previous");
    // Both calls throw TImageWriteError; the existing file keeps its 8 bytes and no new file
    // appears.
    EXPECT_THROW(BitmapToTiffFile(path, TFrameBitmap(4, 4, 16)), TImageWriteError);
    EXPECT_THROW(BitmapToTiffFile(folder.Path("new.tif"), TFrameBitmap()), TImageWriteError);
    EXPECT_EQ(ReadBytes(path).size(), 8u);
    EXPECT_FALSE(std::filesystem::exists(folder.Path("new.tif")));
}

// The write throws and does not create the missing folder.
TEST(TiffFile, MissingFolderThrowsAndWritesNothing) {
    TTempFolder folder;
    const std::string path = folder.Path("missing/a.tif");
    EXPECT_ANY_THROW(BitmapToTiffFile(path, TrueColourFrame(3, 3, 24)));
    EXPECT_FALSE(std::filesystem::exists(folder.Path("missing")));
}

// The old 100000 bytes are fully replaced, so no tail of them survives after the shorter stream.
TEST(TiffFile, ReplacesAnExistingFileWithTheStream) {
    TTempFolder folder;
    const std::string path = folder.Path("a.tif");
    WriteBytes(path, std::string(100000, 'x'));
    const TFrameBitmap frame = TrueColourFrame(7, 5, 24);
    BitmapToTiffFile(path, frame);
    EXPECT_EQ(ReadBytes(path), BitmapToTiffStream(frame));
}

// libtiff's own tools read every depth, with the sizes and pixels we wrote.
struct TReaderCase {
    const char* Name;
    TFrameBitmap Frame;
    const char* Expected[3];
};
void PrintTo(const TReaderCase& c, std::ostream* os) { *os << c.Name; }

class TiffReadByLibtiff : public testing::TestWithParam<TReaderCase> {};

TEST_P(TiffReadByLibtiff, TiffinfoReadsSizeDepthAndPixels) {
    const TReaderCase& c = GetParam();
    TTempFolder folder;
    const std::string path = folder.Path("picture.tif");
    BitmapToTiffFile(path, c.Frame);
    // "-d" makes tiffinfo print the pixel data too; any "Error" in its output fails the row, and
    // null entries in Expected are skipped.
    const TToolRun info = RunTool("tiffinfo -d '" + path + "'");
    ASSERT_EQ(info.ExitCode, 0) << info.Output;
    EXPECT_EQ(info.Output.find("Error"), std::string::npos) << info.Output;
    for (const char* expected : c.Expected) {
        if (expected == nullptr) continue;
        EXPECT_NE(info.Output.find(expected), std::string::npos) << expected << "\n" << info.Output;
    }
}

// The file is expected to hold these bytes as 01 02 03 and aa bb cc, the reverse of the order they
// are passed to SetPixel.
TFrameBitmap TinyRgb() {
    TFrameBitmap frame(2, 1, 24);
    SetPixel(frame, 0, 0, 0x03, 0x02, 0x01);
    SetPixel(frame, 1, 0, 0xCC, 0xBB, 0xAA);
    return frame;
}

// Palette4 at width 102 reports width 100, and a 70000-wide frame must be read back with its full
// width.
INSTANTIATE_TEST_SUITE_P(
    Depths, TiffReadByLibtiff,
    testing::Values(
        TReaderCase{"Rgb24",
                    TinyRgb(),
                    {"Image Width: 2 Image Length: 1", "RGB color", " 01 02 03 aa bb cc"}},
        TReaderCase{"Rgb32",
                    TrueColourFrame(352, 288, 32),
                    {"Image Width: 352 Image Length: 288", "Bits/Sample: 8", "Samples/Pixel: 3"}},
        TReaderCase{"Palette8",
                    PaletteFrame(100, 50, 8),
                    {"Image Width: 100 Image Length: 50", "palette color", "Bits/Sample: 8"}},
        TReaderCase{"Palette4",
                    PaletteFrame(102, 50, 4),
                    {"Image Width: 100 Image Length: 50", "Bits/Sample: 4", nullptr}},
        TReaderCase{"Bilevel",
                    PaletteFrame(100, 50, 1),
                    {"Image Width: 100 Image Length: 50", "min-is-black", "Bits/Sample: 1"}},
        // A width beyond a SHORT is written as LONG instead of wrapping.
        TReaderCase{"WiderThanShort",
                    TrueColourFrame(70000, 1, 24),
                    {"Image Width: 70000 Image Length: 1", nullptr, nullptr}}),
    [](const testing::TestParamInfo<TReaderCase>& c) { return std::string(c.param.Name); });

// The 27-byte strip from offset 40 puts the directory at the odd offset 67, which tiffdump must
// still follow.
TEST(TiffReadByLibtiff, TiffdumpShowsTheOddDirectoryOfA3x3Picture) {
    TTempFolder folder;
    const std::string path = folder.Path("odd.tif");
    BitmapToTiffFile(path, TrueColourFrame(3, 3, 24));
    const TToolRun dump = RunTool("tiffdump '" + path + "'");
    ASSERT_EQ(dump.ExitCode, 0) << dump.Output;
    EXPECT_NE(dump.Output.find("Directory 0: offset 67 (0x43) next 0"), std::string::npos)
        << dump.Output;
    EXPECT_NE(dump.Output.find("Software (305) ASCII (2) 10<Nurbo soft>"), std::string::npos);
}

}  // namespace
