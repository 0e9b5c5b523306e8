/*
 * Tests ReplaceFileAtomically and WriteImageFile on real files in a temporary folder. Each write
 * goes through a temporary file that ends up renamed over the target, so the tests check the new
 * content, that the old entry survives a failed write, that Leftovers finds no temporary file, and
 * the wording of each error. Other tests write through symbolic links, refuse pipes, devices,
 * folders and names holding a NUL byte, and, where root rights or access lists are at hand, check
 * that owner, group, mode and access list carry over and that whatever is lost is reported once in
 * TReplaceNotes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <system_error>
#include <tuple>
#include <unistd.h>

#include "AtomicFile.h"
#include "FrameHelpers.h"
#include "ImageFiles.h"
#include "ImageTestSupport.h"
#include "Unprivileged.h"

namespace fs = std::filesystem;

namespace {
// Files in the folder other than the ones named: leftovers of a temporary file.
std::vector<std::string> Leftovers(const std::string& folder, const std::vector<std::string>& expected) {
    // Lists every entry, file or folder, whose name is not among the expected ones; an empty
    // result means the write cleaned up after itself.
    std::vector<std::string> others;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (std::find(expected.begin(), expected.end(), name) == expected.end()) others.push_back(name);
    }
    return others;
}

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
    // The new text is longer than the old, so the check also covers the length of the replaced
    // file.
    ReplaceFileAtomically(path, text.data(), text.size());
    EXPECT_EQ(TextOf(path), text);
    EXPECT_TRUE(Leftovers(folder.Path(), {"out.jpg"}).empty());
}

TEST(AtomicFile, CreatesAMissingFileReadableByOthersUnderTheUsualMask) {
    TTempFolder folder;
    const std::string path = folder.Path("new.png");
    // umask returns the previous mask, which is put back right after the write so later tests see
    // it unchanged.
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
    // A mode other than the usual one must carry over to the new file.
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
        // The error holds ENOENT as its code and both the path and the system's reason in its
        // text.
        EXPECT_EQ(e.code().value(), ENOENT);
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(Leftovers(folder.Path(), {}).empty());
}

TEST(AtomicFile, AFailedRenameRemovesTheTemporaryFileAndKeepsTheOldEntry) {
    // The destination is a folder holding a file: the temporary file is
    // written, the rename fails (running as root does not help), and the
    // temporary file must go.
    TTempFolder folder;
    const std::string path = folder.Path("busy.jpg");
    // The destination is a folder with a file in it, so renaming a file over it must fail.
    fs::create_directory(path);
    WriteBytes(path + "/keep", {'k'});
    EXPECT_THROW(ReplaceFileAtomically(path, "new", 3), std::system_error);
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_EQ(TextOf(path + "/keep"), "k");
    EXPECT_TRUE(Leftovers(folder.Path(), {"busy.jpg"}).empty());
}

TEST(AtomicFile, AFolderThatRefusesNewFilesFailsAndChangesNothing) {
    // /proc refuses new files even to root.
    const std::string before = TextOf("/proc/version");
    // The temporary file cannot be created there, so the call throws and the file reads as before.
    EXPECT_THROW(ReplaceFileAtomically("/proc/version", "x", 1), std::system_error);
    EXPECT_EQ(TextOf("/proc/version"), before);
}

TEST(WriteImageFile, AFailedWriteThrowsAWriteErrorNamingTheFileAndKeepsTheOldFile) {
    TTempFolder folder;
    const std::string path = folder.Path("snap.bmp");
    const TFrameBitmap frame = PatternFrame(8, 6);
    // The returned length equals the size of the first, good file, which the failed writes below
    // must leave as it is.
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
    // After both failures only the first file is in the folder.
    EXPECT_TRUE(Leftovers(folder.Path(), {"snap.bmp"}).empty());
}

TEST(WriteImageFile, ReturnsTheLengthOfTheWrittenFileForEveryFormat) {
    TTempFolder folder;
    const TFrameBitmap frame = PatternFrame(40, 30);
    const std::pair<TImageFormat, const char*> formats[] = {{TImageFormat::Jpeg, "a.jpg"}, {TImageFormat::Png, "a.png"},
                                                            {TImageFormat::Gif, "a.gif"},  {TImageFormat::Bmp, "a.bmp"},
                                                            {TImageFormat::Wmf, "a.wmf"}};
    for (const auto& [format, name] : formats) {
        const uint64_t length = WriteImageFile(folder.Path(name), frame, format, {});
        EXPECT_EQ(length, fs::file_size(folder.Path(name))) << name;
        // FileSizeReport spells a length as the number followed by " bytes.".
        EXPECT_EQ(FileSizeReport(length), std::to_string(length) + " bytes.");
    }
    // TImageFormat::None is refused with a TImageWriteError.
    EXPECT_THROW(WriteImageFile(folder.Path("a.tif"), frame, TImageFormat::None, {}), TImageWriteError);
}

namespace {
// symlink_status does not follow the link, and the error_code form returns false for a missing
// path instead of throwing.
bool IsLink(const std::string& path) {
    std::error_code error;
    return fs::is_symlink(fs::symlink_status(path, error));
}

// Returns the error text, or "(written)" when the call succeeds, so tests can compare the message
// whole.
std::string WhatOfWrite(const std::string& path, const std::string& text) {
    try {
        ReplaceFileAtomically(path, text.data(), text.size());
    } catch (const std::system_error& e) {
        return e.what();
    }
    return "(written)";
}
}  // namespace

TEST(AtomicFile, WritesThroughSymbolicLinksAndKeepsThem) {
    TTempFolder folder;
    fs::create_directory(folder.Path("www"));
    fs::create_directory(folder.Path("cam"));
    WriteBytes(folder.Path("www/target.jpg"), {'o', 'l', 'd'});
    // A relative link, a link to that link in another folder, and a link
    // whose target does not exist yet.
    fs::create_symlink("../www/target.jpg", folder.Path("cam/relative.jpg"));
    fs::create_symlink(folder.Path("cam/relative.jpg"), folder.Path("chained.jpg"));
    fs::create_symlink("www/new.jpg", folder.Path("dangling.jpg"));

    for (const char* link : {"cam/relative.jpg", "chained.jpg"}) {
        const std::string text = std::string("through ") + link;
        // Writing through either link is still atomic, keeps the link itself and changes the file
        // at the end of the chain.
        EXPECT_EQ(ReplaceFileAtomically(folder.Path(link), text.data(), text.size()), TWriteMethod::Atomic);
        EXPECT_TRUE(IsLink(folder.Path(link))) << link;
        EXPECT_EQ(TextOf(folder.Path("www/target.jpg")), text) << link;
    }
    // A dangling link's target is created, and the link stays.
    ReplaceFileAtomically(folder.Path("dangling.jpg"), "new", 3);
    EXPECT_TRUE(IsLink(folder.Path("dangling.jpg")));
    EXPECT_EQ(TextOf(folder.Path("www/new.jpg")), "new");

    // Temporary files went beside the target and are gone.
    EXPECT_TRUE(Leftovers(folder.Path("www"), {"target.jpg", "new.jpg"}).empty());
    EXPECT_TRUE(Leftovers(folder.Path("cam"), {"relative.jpg"}).empty());
    EXPECT_TRUE(Leftovers(folder.Path(), {"www", "cam", "chained.jpg", "dangling.jpg"}).empty());
}

TEST(AtomicFile, ALinkLoopFailsWithTheReason) {
    TTempFolder folder;
    // a.jpg and b.jpg point to each other, so resolving either never ends; the error carries the
    // system's ELOOP text and the link stays.
    fs::create_symlink("b.jpg", folder.Path("a.jpg"));
    fs::create_symlink("a.jpg", folder.Path("b.jpg"));
    const std::string what = WhatOfWrite(folder.Path("a.jpg"), "x");
    EXPECT_NE(what.find("Too many levels of symbolic links"), std::string::npos) << what;
    EXPECT_TRUE(IsLink(folder.Path("a.jpg")));
}

TEST(AtomicFile, SpecialFilesInTheFilesPlaceAreRefusedAndLeftAlone) {
    TTempFolder folder;
    const std::string pipe = folder.Path("pipe.jpg");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    const std::string device = folder.Path("device.jpg");
    // The link leads to a character device, which the write must refuse instead of writing into
    // it.
    fs::create_symlink("/dev/null", device);  // written through the link: a device
    fs::create_directory(folder.Path("folder.jpg"));

    const struct {
        std::string Path;
        const char* Reason;
    } cases[] = {{pipe, "it is a named pipe, not a file"},
                 {device, "it is a device, not a file"},
                 {folder.Path("folder.jpg"), "Is a directory"}};
    for (const auto& c : cases) {
        const std::string what = WhatOfWrite(c.Path, "picture");
        // Every refusal has the form Cannot write "path": reason; pipe and device have their own
        // wording, the folder the system's text.
        EXPECT_EQ(what, "Cannot write \"" + c.Path + "\": " + c.Reason);
    }
    struct stat info {};
    // lstat looks at the pipe itself, not at what it points to.
    ASSERT_EQ(lstat(pipe.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_TRUE(IsLink(device));
    EXPECT_TRUE(fs::is_directory(folder.Path("folder.jpg")));
    EXPECT_TRUE(Leftovers(folder.Path(), {"pipe.jpg", "device.jpg", "folder.jpg"}).empty());
}

TEST(AtomicFile, NamesUpToTheLongestLegalLengthAreWritten) {
    TTempFolder folder;
    // 255 bytes is the longest name common Linux filesystems accept; names of 250 and of 255 bytes
    // must both be written with no temporary file left.
    for (const size_t length : {250u, 255u}) {
        const std::string name = std::string(length - 4, 'n') + ".jpg";
        ReplaceFileAtomically(folder.Path(name), "abc", 3);
        EXPECT_EQ(TextOf(folder.Path(name)), "abc") << length;
        EXPECT_TRUE(Leftovers(folder.Path(), {name}).empty()) << length;
        fs::remove(folder.Path(name));
    }
}

TEST(AtomicFile, ANameHoldingANulIsRefusedNamedUpToTheNul) {
    TTempFolder folder;
    // c_str() would stop at the NUL and name a file "cam"; the write is refused, the message shows
    // the name up to the NUL, and nothing is created.
    const std::string path = folder.Path("cam") + std::string(1, '\0') + "era.jpg";
    const std::string what = WhatOfWrite(path, "x");
    EXPECT_EQ(what, "Cannot write \"" + folder.Path("cam") +
                        "\": the file name holds a NUL byte; it is shown up to the NUL");
    EXPECT_TRUE(Leftovers(folder.Path(), {}).empty());

    try {
        WriteImageFile(path, PatternFrame(4, 4), TImageFormat::Jpeg, {});
        FAIL() << "no error";
    } catch (const TImageWriteError& e) {
        EXPECT_NE(std::string(e.what()).find("NUL"), std::string::npos) << e.what();
        // The message names the NUL in words and holds no NUL byte itself.
        EXPECT_EQ(std::string(e.what()).find('\0'), std::string::npos);
    }
}

TEST(LoadPicture, ANameHoldingANulIsRefusedAndNeverOpensTheShorterName) {
    TTempFolder folder;
    // A real file named "cam" exists, so opening the name cut at the NUL would succeed; the load
    // must fail all the same.
    WriteImageFile(folder.Path("cam"), PatternFrame(4, 4), TImageFormat::Png, {});  // the name before the NUL
    const std::string path = folder.Path("cam") + std::string(1, '\0') + ".png";
    const TPictureLoadResult result = LoadPictureAnyCase(path);
    EXPECT_FALSE(result.Ok);
    EXPECT_EQ(result.Error, "Cannot open \"" + folder.Path("cam") +
                                "\": the file name holds a NUL byte; it is shown up to the NUL");
}

namespace {
// A POSIX access control list as the kernel stores it: the owner, one more
// user, the owning group, the mask and the others.
std::string AccessList(uid_t extraUser) {
    // The value is a version followed by entries of tag, permissions and id, each number written
    // low byte first; 6 grants read and write, 4 read, 0 nothing.
    std::string list;
    const auto put = [&](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) list += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    put(2, 4);  // version
    // Entries other than the named user carry no id and hold all ones in its place.
    const uint32_t none = 0xFFFFFFFF;
    for (const auto& [tag, permissions, id] : {std::tuple{0x01u, 6u, none}, {0x02u, 4u, extraUser},
                                              {0x04u, 4u, none}, {0x10u, 4u, none},
                                              {0x20u, 0u, none}}) {
        put(tag, 2);
        put(permissions, 2);
        put(id, 4);
    }
    return list;
}

std::string AccessListOf(const std::string& path) {
    char buffer[256];
    // The list built above is 4 + 5 * 8 = 44 bytes, well inside the buffer; a file with no list
    // gives an empty string.
    const ssize_t size = getxattr(path.c_str(), "system.posix_acl_access", buffer, sizeof buffer);
    return size > 0 ? std::string(buffer, static_cast<size_t>(size)) : std::string();
}

constexpr gid_t kWebGroup = 33;  // www-data
constexpr uid_t kNobody = 65534;
}  // namespace

// A web server that reads the output through its group, or through an entry
// of the access list, still can after the next snapshot.
TEST(AtomicFile, KeepsTheOwnerGroupModeAndAccessListOfTheFileItReplaces) {
    // Handing a file to another owner and group needs root, so the test is skipped otherwise.
    if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another owner and group";
    TTempFolder folder;
    const std::string path = folder.Path("cam.jpg");
    WriteBytes(path, {'o', 'l', 'd'});
    ASSERT_EQ(chown(path.c_str(), kNobody, kWebGroup), 0);
    // 02640 includes the set-group-ID bit, and the mode is compared with 07777, so that bit must
    // carry over too.
    ASSERT_EQ(chmod(path.c_str(), 02640), 0);
    // The extra entry names a user other than the owner, so keeping it means copying the list, not
    // only the mode.
    const std::string list = AccessList(kNobody - 1);
    if (setxattr(path.c_str(), "system.posix_acl_access", list.data(), list.size(), 0) != 0)
        GTEST_SKIP() << "this filesystem has no access lists";
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);

    TReplaceNotes notes;
    // Set beforehand to show that the call writes false back instead of leaving the field alone.
    notes.OtherHardLinks = true;  // overwritten with what happened
    ReplaceFileAtomically(path, "new", 3, false, &notes);
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    // A new inode proves the content came from a renamed file, not from writing into the old one.
    EXPECT_NE(after.st_ino, before.st_ino);  // a new file, renamed over the old one
    EXPECT_EQ(after.st_uid, kNobody);
    EXPECT_EQ(after.st_gid, kWebGroup);
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
    EXPECT_EQ(AccessListOf(path), list);
    EXPECT_EQ(TextOf(path), "new");
    EXPECT_FALSE(notes.LostGroup);
    EXPECT_FALSE(notes.AccessListLost);
    EXPECT_FALSE(notes.OtherHardLinks);
}

// A writer outside the file's group cannot give the group, and a rename
// leaves other hard links on the old file: both are told, once.
TEST(AtomicFile, TellsWhatItCouldNotKeepOnceAndOnlyThen) {
    TTempFolder folder;
    const std::string box = folder.Path("www");
    fs::create_directory(box);
    const std::string path = box + "/cam.jpg";
    const std::string other = box + "/copy.jpg";
    WriteBytes(path, {'o', 'l', 'd'});
    // copy.jpg is a second hard link to the old inode; a rename changes only the name cam.jpg, so
    // copy.jpg keeps "old".
    ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
    const bool root = geteuid() == 0;
    // As root, the folder and file go to kNobody and the file's group to kWebGroup; the temporary
    // folder is opened to 0755 so the writer can reach inside.
    if (root) {
        // Unprivileged below: the writer "nobody" owns the folder and the
        // file, and is no member of the file's group.
        ASSERT_EQ(chmod(folder.Path().c_str(), 0755), 0);
        for (const std::string& own : {box, path}) ASSERT_EQ(chown(own.c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(chown(path.c_str(), kNobody, kWebGroup), 0);
    }
    // RunUnprivileged returns no value when it cannot run; the lambda's result names which check
    // failed, 0 when all hold.
    const std::optional<int> result = RunUnprivileged([&] {
        TReplaceNotes first, second;
        ReplaceFileAtomically(path, "one", 3, false, &first);
        ReplaceFileAtomically(path, "two", 3, false, &second);
        // The first write finds the old inode with two links and reports it; after it cam.jpg is a
        // new inode with one link, so the second write reports nothing.
        if (!first.OtherHardLinks || second.OtherHardLinks) return 1;
        // Only under root does the file's group differ from the writer's, so only then must the
        // first write report losing kWebGroup for kNobody.
        if (root && (!first.LostGroup || *first.LostGroup != kWebGroup || first.NewGroup != kNobody))
            return 2;
        // The file from the first write already has the writer's group, so the second loses none.
        if (second.LostGroup) return 3;
        return 0;
    });
    if (!result) GTEST_SKIP() << "cannot run without root's rights";
    EXPECT_EQ(*result, 0);
    EXPECT_EQ(TextOf(path), "two");
    EXPECT_EQ(TextOf(other), "old");
}
