// The archive action: names, formats by extension, failures, LastArchive.
#include <gtest/gtest.h>

#include "ArchiveName.h"
#include "ArchivePictureName.h"
#include "ArchiveSnapshot.h"
#include "ArchiveTestSupport.h"
#include "Bmp2Tiff.h"
#include "FrameHelpers.h"
#include "ParamNames.h"

namespace {

// Fixture that points the settings' archive folder at a fresh temporary folder and archives at a
// fixed clock, so every name in these tests carries the stamp 04-06-05_202451 plus a prefix and
// the output file's extension.
class ArchiveSnapshotTest : public testing::Test {
protected:
    // The constructor body runs after every member is built, so the temporary folder already
    // exists when its path is copied into the settings.
    ArchiveSnapshotTest() { Settings.ArchiveFolder = Folder.Path(); }
    // Reads the fixture's Picture and Now on each call, so a test can change Picture between calls
    // and get a different copy; the empty braces leave the input's write settings at their
    // defaults.
    TArchiveOutcome Archive(const std::string& outputFile, int camera, int prefix,
                            bool skipFolderCheck = false) {
        return ArchiveSnapshot(Settings, TArchiveSnapshotInput{Picture, outputFile, camera, prefix,
                                                               skipFolderCheck, {}, Now});
    }
    // Returns only file names, sorted, so comparisons do not depend on the order the directory is
    // listed in.
    std::vector<std::string> FolderNames() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Folder.Root()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TTempFolder Folder;
    TGeneralSettings Settings;
    TFrameBitmap Picture = PatternFrame(352, 288);
    TLocalTime Now = ArchiveClock();
};

// One row of the name table: prefix selector, output file as typed, and the name expected at the
// fixed clock.
struct TNameCase {
    int Prefix;
    const char* OutputFile;
    const char* Expected;
};
// Makes a failing row print as its output file rather than as raw bytes.
void PrintTo(const TNameCase& c, std::ostream* os) { *os << c.OutputFile; }

class ArchiveNameTest : public testing::TestWithParam<TNameCase> {};

TEST_P(ArchiveNameTest, PrefixTimeStampAndExtensionAsWritten) {
    EXPECT_EQ(ArchiveFileName(GetParam().Prefix, ArchiveClock(), GetParam().OutputFile),
              GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Names, ArchiveNameTest,
    testing::Values(TNameCase{0, "/srv/www/untitled.jpg", "04-06-05_202451.jpg"},
                    TNameCase{1, "/srv/www/untitled.jpg", "Cam1-04-06-05_202451.jpg"},
                    TNameCase{2, "cam.png", "Cam2-04-06-05_202451.png"},
                    TNameCase{0, "/srv/www.site/shot", "04-06-05_202451"},
                    TNameCase{0, "shot.JPG", "04-06-05_202451.JPG"},
                    TNameCase{0, "shot.jpeg", "04-06-05_202451.jpeg"}),
    [](const testing::TestParamInfo<TNameCase>& row) { return ReadableCaseName(row.param.Expected, row.index); });

// Each field becomes two digits: year 2010 gives "10", 1999 gives "99", and hour 0 gives "00".
TEST(ArchiveTimeStamp, TwoDigitsEachWithLeadingZeros) {
    TLocalTime t;
    t.Year = 2010;
    t.Month = 1;
    t.Day = 2;
    t.Hour = 3;
    t.Minute = 4;
    t.Second = 5;
    EXPECT_EQ(ArchiveTimeStamp(t), "10-01-02_030405");
    t.Year = 1999;
    t.Hour = 0;
    EXPECT_EQ(ArchiveTimeStamp(t), "99-01-02_000405");
}

// Full path is the folder text followed by the name, LastArchive takes that path, and the file
// read back equals the picture exactly.
TEST_F(ArchiveSnapshotTest, WritesTheDatedCopyAndRemembersItsPath) {
    const TArchiveOutcome outcome = Archive("/var/www/untitled.png", 0, 0);
    EXPECT_TRUE(outcome.Attempted);
    EXPECT_TRUE(outcome.Written) << outcome.Error;
    EXPECT_EQ(outcome.Name, "04-06-05_202451.png");
    EXPECT_EQ(outcome.FullPath, Folder.Path() + "04-06-05_202451.png");
    EXPECT_EQ(Settings.LastArchive, outcome.FullPath);
    const TPictureLoadResult back = LoadPictureExactExtension(outcome.FullPath);
    ASSERT_TRUE(back.Ok) << back.Error;
    EXPECT_EQ(back.Picture, Picture);
}

// The name's prefix follows the prefix argument, not the camera: camera 1 with prefix 2 is named
// "Cam2-".
TEST_F(ArchiveSnapshotTest, AlternativePathPrefixesTheName) {
    EXPECT_EQ(Archive("untitled.jpg", 0, 1).Name, "Cam1-04-06-05_202451.jpg");
    EXPECT_EQ(Archive("untitled1.jpg", 1, 2).Name, "Cam2-04-06-05_202451.jpg");
    EXPECT_EQ(FolderNames(),
              (std::vector<std::string>{"Cam1-04-06-05_202451.jpg", "Cam2-04-06-05_202451.jpg"}));
    // The first two bytes of djpeg's PNM output are "P6" only when the .jpg copy decodes as a
    // colour JPEG.
    const TToolRun jpeg =
        RunTool("djpeg -pnm '" + Folder.Path("Cam1-04-06-05_202451.jpg") + "' | head -c 2");
    EXPECT_EQ(jpeg.Output, "P6");
}

// Three clicks in one second make three copies: "-2", "-3" after the first,
// each with its own picture, for every format and prefix.
TEST_F(ArchiveSnapshotTest, CopiesInTheSameSecondKeepEachOther) {
    struct TCase {
        const char* OutputFile;
        int Camera;
        int Prefix;
        const char* Stem;
        const char* Extension;
    };
    // Camera 1 writes TIFF; the other rows try JPEG unprefixed and PNG with prefix 1.
    for (const TCase c : {TCase{"b.tif", 1, 0, "04-06-05_202451", ".tif"},
                          TCase{"a.jpg", 0, 0, "04-06-05_202451", ".jpg"},
                          TCase{"a.png", 0, 1, "Cam1-04-06-05_202451", ".png"}}) {
        SCOPED_TRACE(c.OutputFile);
        std::vector<std::string> names;
        for (int copy = 0; copy < 3; ++copy) {
            // Copies 0, 1 and 2 get a first channel of 0, 100 and 200, so the file read back shows
            // which click it came from.
            Picture = UniformFrame(352, 288, 100 * copy, 20, 30);
            const TArchiveOutcome outcome = Archive(c.OutputFile, c.Camera, c.Prefix);
            EXPECT_TRUE(outcome.Written) << outcome.Error;
            EXPECT_EQ(Settings.LastArchive, outcome.FullPath);
            names.push_back(outcome.Name);
            const TPictureLoadResult back = LoadPictureAnyCase(outcome.FullPath);
            // TIFF copies are checked by name only; the tolerance of 8 allows for lossy JPEG.
            if (std::string(c.Extension) != ".tif") {
                ASSERT_TRUE(back.Ok) << back.Error;
                EXPECT_NEAR(back.Picture.Row(0)[0], 100 * copy, 8) << outcome.Name;
            }
        }
        const std::string stem = c.Stem;
        // The first copy has the plain stem, later ones in the same second add "-2" and "-3"
        // before the extension.
        EXPECT_EQ(names, (std::vector<std::string>{stem + c.Extension, stem + "-2" + c.Extension,
                                                   stem + "-3" + c.Extension}));
        // Every copy is one of the archive's own names, in the order made.
        for (int copy = 0; copy < 3; ++copy) {
            // Parsing the names back recovers copies 1, 2, 3 in order and the prefix selector of
            // the row.
            const auto parsed = ParseArchivePictureName(names[copy], 2026);
            ASSERT_TRUE(parsed.has_value()) << names[copy];
            EXPECT_EQ(parsed->Copy, copy + 1);
            EXPECT_EQ(parsed->PrefixSelector, c.Prefix);
        }
    }
    // Three rows of three copies leave nine files, so no copy replaced another.
    EXPECT_EQ(FolderNames().size(), 9u);
}

TEST_F(ArchiveSnapshotTest, NoFormatWritesNothingButNamesAndRemembers) {
    struct TCase {
        const char* OutputFile;
        int Camera;
    };
    // No extension, upper-case "JPG", TIFF from camera 0 and "jpeg" from camera 1: each is
    // attempted, named and remembered, but nothing is written and no error is set.
    for (const TCase c : {TCase{"shot", 0}, TCase{"shot.JPG", 0}, TCase{"shot.tif", 0},
                          TCase{"shot.jpeg", 1}}) {
        SCOPED_TRACE(c.OutputFile);
        // Cleared each round so the equality below proves this call set LastArchive.
        Settings.LastArchive.clear();
        const TArchiveOutcome outcome = Archive(c.OutputFile, c.Camera, 0);
        EXPECT_TRUE(outcome.Attempted);
        EXPECT_FALSE(outcome.Written);
        EXPECT_TRUE(outcome.Error.empty());
        EXPECT_EQ(Settings.LastArchive, outcome.FullPath);
        EXPECT_TRUE(FolderNames().empty());
    }
    EXPECT_EQ(Archive("shot", 0, 0).Name, "04-06-05_202451");
}

TEST_F(ArchiveSnapshotTest, CameraTwoWritesTiffThatLibtiffReads) {
    const TArchiveOutcome outcome = Archive("untitled1.tif", 1, 0);
    ASSERT_TRUE(outcome.Written) << outcome.Error;
    const TToolRun info = RunTool("tiffinfo '" + outcome.FullPath + "'");
    EXPECT_EQ(info.ExitCode, 0);
    EXPECT_NE(info.Output.find("Image Width: 352 Image Length: 288"), std::string::npos)
        << info.Output;
}

// A folder that does not exist stops the action before naming; restoring the folder then archives
// normally, so the refused call left no state behind.
TEST_F(ArchiveSnapshotTest, MissingFolderDoesNothingAtAll) {
    Settings.ArchiveFolder = Folder.Path() + "gone/";
    Settings.LastArchive = "before";
    const TArchiveOutcome outcome = Archive("untitled.jpg", 1, 2);
    EXPECT_FALSE(outcome.Attempted);
    EXPECT_TRUE(outcome.Name.empty());
    EXPECT_EQ(Settings.LastArchive, "before");
    EXPECT_TRUE(FolderNames().empty());

    Settings.ArchiveFolder = Folder.Path();
    EXPECT_EQ(Archive("untitled.jpg", 0, 0).Name, "04-06-05_202451.jpg");
}

// The folder text has no trailing "/", yet the copy lands inside "arch" rather than beside it as
// "arch04-06-05_202451.png".
TEST_F(ArchiveSnapshotTest, FolderTextWithoutSeparatorStillNamesTheFolder) {
    std::filesystem::create_directory(Folder.Root() / "arch");
    Settings.ArchiveFolder = Folder.Path("arch");
    const TArchiveOutcome outcome = Archive("untitled.png", 0, 0);
    EXPECT_TRUE(outcome.Written);
    EXPECT_EQ(outcome.FullPath, Folder.Path("arch/04-06-05_202451.png"));
    EXPECT_TRUE(std::filesystem::exists(Folder.Path("arch/04-06-05_202451.png")));
    EXPECT_FALSE(std::filesystem::exists(Folder.Path("arch04-06-05_202451.png")));
}

// Camera 2's button skips the folder check; a failed write keeps the name and
// LastArchive, and only BMP, WMF and TIFF failures are loud.
TEST_F(ArchiveSnapshotTest, CameraTwoWithMissingFolderFailsLoudOnlyForBmpWmfTiff) {
    struct TCase {
        const char* OutputFile;
        bool Loud;
    };
    // With skipFolderCheck true the write is attempted into the missing "gone/" folder and fails
    // for every format.
    Settings.ArchiveFolder = Folder.Path() + "gone/";
    for (const TCase c : {TCase{"a.bmp", true}, TCase{"a.wmf", true}, TCase{"a.tif", true},
                          TCase{"a.png", false}, TCase{"a.gif", false}, TCase{"a.jpg", false}}) {
        SCOPED_TRACE(c.OutputFile);
        const TArchiveOutcome outcome = Archive(c.OutputFile, 1, 0, true);
        EXPECT_TRUE(outcome.Attempted);
        EXPECT_FALSE(outcome.Written);
        EXPECT_FALSE(outcome.Error.empty());
        EXPECT_EQ(outcome.LoudError, c.Loud);
        // Even after a failed write, LastArchive holds the would-be path with the output file's
        // extension.
        EXPECT_EQ(Settings.LastArchive,
                  Folder.Path() + "gone/04-06-05_202451" + FileExtension(c.OutputFile));
    }
    EXPECT_FALSE(std::filesystem::exists(Folder.Root() / "gone"));
}

// A bitmap copy keeps the depth the picture has at that moment, whatever the
// BMP setting says.
TEST_F(ArchiveSnapshotTest, BitmapCopyKeepsThePicturesOwnDepth) {
    // The picture is converted to format 0 or 4 while the BMP write setting asks for the other
    // one, so a match proves the picture's depth wins.
    for (const int bmpPixelFormat : {0, 4}) {
        Picture = ConvertToBmpPixelFormat(PatternFrame(40, 30), bmpPixelFormat);
        TArchiveSnapshotInput input{Picture, "x.bmp", 0, 0, false, {}, Now};
        input.WriteSettings.BmpPixelFormat = bmpPixelFormat == 0 ? 4 : 0;
        const TArchiveOutcome outcome = ArchiveSnapshot(Settings, input);
        ASSERT_TRUE(outcome.Written) << outcome.Error;
        const std::vector<uint8_t> file = ReadBytes(outcome.FullPath);
        ASSERT_GT(file.size(), 30u);
        // Byte 28 of a BMP file is the low byte of biBitCount (14-byte file header plus 14 bytes
        // into the info header).
        EXPECT_EQ(file[28], Picture.PixelFormat()) << "biBitCount";
    }
}

}  // namespace

namespace {

// An empty folder box means "no archive folder"; the root is never one, not
// even for camera 2's Archive button, which skips the existence check.
TEST_F(ArchiveSnapshotTest, NoFolderAndTheRootAreNeverArchivedInto) {
    // Empty text and the root written three ways, each with and without the skip flag: none may be
    // attempted or change LastArchive.
    for (const char* folder : {"", "/", "//", "/./"}) {
        for (const bool skip : {false, true}) {
            Settings.ArchiveFolder = folder;
            Settings.LastArchive = "kept";
            const TArchiveOutcome outcome = Archive("/srv/www/cam.png", 1, 0, skip);
            EXPECT_FALSE(outcome.Attempted) << folder << skip;
            EXPECT_EQ(Settings.LastArchive, "kept") << folder << skip;
        }
        EXPECT_FALSE(IsUsableArchiveFolder(folder)) << folder;
    }
    EXPECT_TRUE(IsUsableArchiveFolder(Folder.Path()));
}

}  // namespace
