/*
 * Exercises ReplaceFileAtomically and WriteImageFile from the outside. Each test prepares a path
 * in a temporary folder, writes or fails, then checks the content, the mode and the error text,
 * and that no entry is left beside the expected names. Failures are expected as std::system_error,
 * carrying the errno and a message with the path and the system's reason, or as TImageWriteError
 * from the picture writer. WriteImageFile's returned length is checked against the size on disk
 * and against FileSizeReport's text.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <system_error>

#include "AtomicFile.h"
#include "FrameHelpers.h"
#include "ImageFiles.h"
#include "ImageTestSupport.h"

namespace fs = std::filesystem;

namespace {
// Files in the folder other than the ones named: leftovers of a temporary file.
std::vector<std::string> Leftovers(const std::string& folder, const std::vector<std::string>& expected) {
    std::vector<std::string> others;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // Only exact name matches are expected, so any other entry of any kind is reported as a
        // leftover.
        if (std::find(expected.begin(), expected.end(), name) == expected.end()) others.push_back(name);
    }
    return others;
}

// Turns the bytes into a string so that contents compare directly with text literals.
std::string TextOf(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadBytes(path);
    return {bytes.begin(), bytes.end()};
}
}  // namespace

TEST(AtomicFile, ReplacesTheOldFileWholeAndLeavesNoTemporaryFile) {
    TTempFolder folder;
    const std::string path = folder.Path("out.jpg");
    WriteBytes(path, {'o', 'l', 'd'});
    const std::string text = "the new picture, longer than the old one";
    ReplaceFileAtomically(path, text.data(), text.size());
    EXPECT_EQ(TextOf(path), text);
    EXPECT_TRUE(Leftovers(folder.Path(), {"out.jpg"}).empty());
}

TEST(AtomicFile, CreatesAMissingFileReadableByOthersUnderTheUsualMask) {
    TTempFolder folder;
    const std::string path = folder.Path("new.png");
    // umask is process-wide, so it is set to 022 only around the call and the previous mask is
    // restored before the checks.
    const mode_t mask = umask(022);
    ReplaceFileAtomically(path, "x", 1, true);
    umask(mask);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);  // not mkstemp's 0600: a web server must read it
}

TEST(AtomicFile, KeepsTheModeOfTheFileItReplaces) {
    TTempFolder folder;
    const std::string path = folder.Path("cam.gif");
    WriteBytes(path, {'a'});
    // 0640 differs from both 0644 and 0600, so the check shows that the old mode was copied rather
    // than a default applied.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ReplaceFileAtomically(path, "bb", 2);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(TextOf(path), "bb");
}

TEST(AtomicFile, AMissingFolderFailsWithTheFileNameAndTheReason) {
    TTempFolder folder;
    const std::string path = folder.Path("no-such-folder/out.jpg");
    try {
        ReplaceFileAtomically(path, "x", 1);
        FAIL() << "no error";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), ENOENT);
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos) << e.what();
    }
    // With the folder missing nothing can be created, so the temporary folder must stay empty.
    EXPECT_TRUE(Leftovers(folder.Path(), {}).empty());
}

TEST(AtomicFile, AFailedRenameRemovesTheTemporaryFileAndKeepsTheOldEntry) {
    // The destination is a folder holding a file: the temporary file is
    // written, the rename fails (running as root does not help), and the
    // temporary file must go.
    TTempFolder folder;
    const std::string path = folder.Path("busy.jpg");
    fs::create_directory(path);
    WriteBytes(path + "/keep", {'k'});
    EXPECT_THROW(ReplaceFileAtomically(path, "new", 3), std::system_error);
    // The folder and its file survive, so the failed rename neither removed nor replaced the old
    // entry.
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_EQ(TextOf(path + "/keep"), "k");
    EXPECT_TRUE(Leftovers(folder.Path(), {"busy.jpg"}).empty());
}

TEST(AtomicFile, AFolderThatRefusesNewFilesFailsAndChangesNothing) {
    // /proc refuses new files even to root.
    const std::string before = TextOf("/proc/version");
    EXPECT_THROW(ReplaceFileAtomically("/proc/version", "x", 1), std::system_error);
    EXPECT_EQ(TextOf("/proc/version"), before);
}

TEST(WriteImageFile, AFailedWriteThrowsAWriteErrorNamingTheFileAndKeepsTheOldFile) {
    TTempFolder folder;
    const std::string path = folder.Path("snap.bmp");
    const TFrameBitmap frame = PatternFrame(8, 6);
    // A first good write gives a reference file and its length; each failing write below must
    // leave these bytes unchanged.
    const uint64_t length = WriteImageFile(path, frame, TImageFormat::Bmp, {});
    const std::vector<uint8_t> old = ReadBytes(path);
    ASSERT_EQ(old.size(), length);

    // An empty frame is refused before anything is written.
    try {
        WriteImageFile(path, TFrameBitmap(), TImageFormat::Bmp, {});
        FAIL() << "no error";
    } catch (const TImageWriteError& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("empty"), std::string::npos) << e.what();
    }
    EXPECT_EQ(ReadBytes(path), old);

    // A path in a folder that does not exist: a write error with the reason.
    const std::string missing = folder.Path("gone/snap.bmp");
    try {
        WriteImageFile(missing, frame, TImageFormat::Bmp, {});
        FAIL() << "no error";
    } catch (const TImageWriteError& e) {
        EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos) << e.what();
    }
    EXPECT_EQ(ReadBytes(path), old);
    // Neither failure may leave a temporary file beside snap.bmp.
    EXPECT_TRUE(Leftovers(folder.Path(), {"snap.bmp"}).empty());
}

TEST(WriteImageFile, ReturnsTheLengthOfTheWrittenFileForEveryFormat) {
    TTempFolder folder;
    const TFrameBitmap frame = PatternFrame(40, 30);
    // Every writable format is covered: the returned length must equal the size on disk, and
    // FileSizeReport must give it as "N bytes.".
    const std::pair<TImageFormat, const char*> formats[] = {{TImageFormat::Jpeg, "a.jpg"}, {TImageFormat::Png, "a.png"},
                                                            {TImageFormat::Gif, "a.gif"},  {TImageFormat::Bmp, "a.bmp"},
                                                            {TImageFormat::Wmf, "a.wmf"}};
    for (const auto& [format, name] : formats) {
        const uint64_t length = WriteImageFile(folder.Path(name), frame, format, {});
        EXPECT_EQ(length, fs::file_size(folder.Path(name))) << name;
        EXPECT_EQ(FileSizeReport(length), std::to_string(length) + " bytes.");
    }
    // TImageFormat::None has no writer, so the call throws whatever the extension.
    EXPECT_THROW(WriteImageFile(folder.Path("a.tif"), frame, TImageFormat::None, {}), TImageWriteError);
}
