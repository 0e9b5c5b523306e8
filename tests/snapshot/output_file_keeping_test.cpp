// What happens around an output file besides writing it: a folder that
// refuses new files, stale temporary files, deleting on stop and exit.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "AtomicFile.h"
#include "FrameHelpers.h"
#include "ImageFiles.h"
#include "OutputFileRemoval.h"
#include "OutputStep.h"
#include "TempFolder.h"
#include "TemporaryName.h"
#include "Unprivileged.h"

namespace fs = std::filesystem;

namespace {
// Turns the bytes into a string so that contents compare directly with text literals.
std::string TextOf(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadBytes(path);
    return {bytes.begin(), bytes.end()};
}

// A folder nobody but root may add files to, holding a file everybody may
// write.
struct TLockedFolder {
    // Folder is declared before File, so it is constructed first and File's initializer can ask it
    // for a path.
    TTempFolder Folder;
    std::string File = Folder.Path("cam.jpg");
    TLockedFolder() {
        // Eleven bytes, longer than any replacement the tests write, so an in-place rewrite must
        // also cut the file to its new length.
        WriteBytes(File, {'o', 'l', 'd', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'});
        // The file is writable by everybody while the folder becomes read and search only: a
        // non-root user cannot create a temporary file beside it but can still rewrite the file
        // itself.
        chmod(File.c_str(), 0666);
        chmod(Folder.Path().c_str(), 0555);
    }
    // Write permission comes back here, before the member TTempFolder is destroyed, so the folder
    // can still be emptied and removed.
    ~TLockedFolder() { chmod(Folder.Path().c_str(), 0700); }
    // In the unprivileged child: whether the folder really refuses new files.
    bool RefusesNewFiles() const {
        const std::string probe = Folder.Path("probe");
        // O_EXCL makes the probe a real creation; any failure counts as refused, and a success is
        // undone so the folder stays as it was.
        const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0) return true;
        close(fd);
        unlink(probe.c_str());
        return false;
    }
};

// A result outside the codes the children return for pass or failure (0 to 3); it means the child
// could still create files, so the test is skipped rather than failed.
constexpr int kFolderIsWritable = 100;

void SetAge(const std::string& path, int seconds) {
    // Access and modification times are both set back by the given seconds; AT_SYMLINK_NOFOLLOW
    // ages a link itself, not its target.
    const timespec times[2] = {{time(nullptr) - seconds, 0}, {time(nullptr) - seconds, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// Builds the writer's temporary name for path with its last six characters, the template's unique
// part, replaced by the given six, e.g. "aB3xYz" gives the name a stale writer's file would have.
std::string TemporaryNameFor(const std::string& path, const char* unique) {
    std::string name = fs::path(TemporaryTemplateFor(path)).filename().string();
    return name.replace(name.size() - 6, 6, unique);
}
}  // namespace

TEST(InPlaceWrite, AWritableFileInAFolderThatRefusesNewFilesIsRewrittenInPlace) {
    TLockedFolder locked;
    const std::string text = "new";
    // The check and the write run in an unprivileged child, because root could create the
    // temporary file and never need the in-place path; an empty result means no such child could
    // run.
    const std::optional<int> result = RunUnprivileged([&] {
        if (!locked.RefusesNewFiles()) return kFolderIsWritable;
        return ReplaceFileAtomically(locked.File, text.data(), text.size()) == TWriteMethod::InPlace ? 0 : 1;
    });
    if (!result || *result == kFolderIsWritable) GTEST_SKIP() << "cannot run without the right to write";
    EXPECT_EQ(*result, 0);
    EXPECT_EQ(TextOf(locked.File), text);  // cut to the new, shorter length
    // The folder's first entry is still cam.jpg, the only file the constructor made.
    EXPECT_EQ(fs::directory_iterator(locked.Folder.Path())->path().filename(), "cam.jpg");
}

TEST(InPlaceWrite, TheOutputStepWritesAndSaysTheUpdatesAreNotAtomic) {
    TLockedFolder locked;
    const std::optional<int> result = RunUnprivileged([&] {
        if (!locked.RefusesNewFiles()) return kFolderIsWritable;
        struct TView : ISnapshotView {
            std::string Size;
            int Failures = 0;
            void ShowFileSize(const std::string& text) override { Size = text; }
            void WriteFailedQuietly(const std::string&) override { ++Failures; }
        } view;
        TCameraChannel channel;
        channel.OutputFile = locked.File;
        channel.Frame = PatternFrame(16, 12);
        channel.ClickShotPending = true;
        TGeneralSettings general;
        TSnapshotContext context{0, channel, general, view, {}, {}, SystemLocalTime, nullptr, {}, {}, {}};
        const int64_t length = RunOutputStep(context, TCycleSender::MainWindow, true);
        // The test counts a reported failure, a non-positive length or a click still pending as
        // failure code 1.
        if (view.Failures != 0 || length <= 0 || channel.ClickShotPending) return 1;
        // The size line must be the usual "N bytes." followed directly by kInPlaceWriteNote.
        return view.Size == std::to_string(length) + " bytes." + kInPlaceWriteNote ? 0 : 2;
    });
    if (!result || *result == kFolderIsWritable) GTEST_SKIP() << "cannot run without the right to write";
    EXPECT_EQ(*result, 0);
    const std::vector<uint8_t> bytes = ReadBytes(locked.File);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF);  // a JPEG now
    EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0xD8);
}

TEST(InPlaceWrite, AFileTheUserMayNotWriteStillFailsAndStaysAsItWas) {
    TLockedFolder locked;
    // 0644 leaves the file writable by its owner only, so the unprivileged child lacks the right
    // and the in-place rewrite must fail with EACCES.
    chmod(locked.File.c_str(), 0644);
    const std::optional<int> result = RunUnprivileged([&] {
        if (!locked.RefusesNewFiles()) return kFolderIsWritable;
        try {
            ReplaceFileAtomically(locked.File, "x", 1);
        } catch (const std::system_error& e) {
            return e.code().value() == EACCES ? 0 : 1;
        }
        // Reaching here means the write succeeded, which the test counts as failure code 2.
        return 2;
    });
    if (!result || *result == kFolderIsWritable) GTEST_SKIP() << "cannot run without the right to write";
    EXPECT_EQ(*result, 0);
    EXPECT_EQ(TextOf(locked.File), "old picture");
}

// The output's group is how a web server reads it, a hard link how another
// page shows it: what the new file could not keep is said once, on the size
// line of the write that met it.
TEST(OutputStepNotes, TheSizeLineSaysOnceWhatTheNewFileCouldNotKeep) {
    // Only root can give cam.jpg a group its unprivileged writer is not in, so without it the test
    // is skipped.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give the file a group its writer is not in";
    constexpr uid_t kNobody = 65534;
    constexpr gid_t kWebGroup = 33;  // www-data
    TTempFolder folder;
    const std::string box = folder.Path("www");
    fs::create_directory(box);
    const std::string path = box + "/cam.jpg";
    const std::string other = box + "/gallery.jpg";
    WriteBytes(path, {'o', 'l', 'd'});
    ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
    // The temporary folder gets 0755 so the unprivileged child can reach www inside it; www and
    // cam.jpg then belong to nobody, with cam.jpg in the web group, and gallery.jpg shares its
    // inode as a hard link.
    ASSERT_EQ(chmod(folder.Path().c_str(), 0755), 0);
    ASSERT_EQ(chown(box.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chown(path.c_str(), kNobody, kWebGroup), 0);

    const std::optional<int> result = RunUnprivileged([&] {
        struct TView : ISnapshotView {
            std::vector<std::string> Sizes;
            void ShowFileSize(const std::string& text) override { Sizes.push_back(text); }
        } view;
        TCameraChannel channel;
        channel.OutputFile = path;
        channel.Frame = PatternFrame(16, 12);
        TGeneralSettings general;
        TSnapshotContext context{0, channel, general, view, {}, {}, SystemLocalTime, nullptr, {}, {}, {}};
        // Two writes in a row: the notes belong to the first only, because after it the output is
        // a new file with the writer's group and no other links.
        const int64_t first = RunOutputStep(context, TCycleSender::MainWindow, true);
        const int64_t second = RunOutputStep(context, TCycleSender::MainWindow, true);
        if (view.Sizes.size() != 2) return 1;
        const std::string notes =
            " Its group \"www-data\" could not be kept (the program is not in it): it is now "
            "\"nogroup\". Its other hard links keep the old picture: link with a symbolic link "
            "instead.";
        if (view.Sizes[0] != std::to_string(first) + " bytes." + notes) return 2;
        if (view.Sizes[1] != std::to_string(second) + " bytes.") return 3;
        return 0;
    });
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, 0);
    // The hard link still holds the old bytes, so the output was replaced by a new file rather
    // than rewritten in place.
    EXPECT_EQ(TextOf(other), "old");
}

TEST(StaleTemporaries, OnlyTheOutputsOwnOldTemporaryFilesAreRemoved) {
    TTempFolder folder;
    fs::create_directory(folder.Path("www"));
    const std::string output = folder.Path("www/cam.jpg");
    WriteBytes(output, {'p'});
    // A relative link outside www, so the cleaner must follow it to reach the target's folder.
    fs::create_symlink("www/cam.jpg", folder.Path("link.jpg"));

    // Candidates: stale is named for cam.jpg, fresh is recent, otherOutput is named for cam2.jpg,
    // folderLookAlike is a folder, tooLong has one extra character, and userFile is a hidden name
    // not built from the template.
    const std::string stale = folder.Path("www/" + TemporaryNameFor(output, "aB3xYz"));
    const std::string fresh = folder.Path("www/" + TemporaryNameFor(output, "fresh1"));
    const std::string otherOutput = folder.Path("www/" + TemporaryNameFor(folder.Path("www/cam2.jpg"), "aB3xYz"));
    const std::string folderLookAlike = folder.Path("www/" + TemporaryNameFor(output, "dir123"));
    const std::string tooLong = stale + "7";
    const std::string userFile = folder.Path("www/.cam.jpg.aB3xYz");
    for (const std::string& path : {stale, fresh, otherOutput, tooLong, userFile}) WriteBytes(path, {'t'});
    fs::create_directory(folderLookAlike);
    // Every candidate but fresh is an hour old, so age alone cannot decide; only stale also has
    // the right name and is a regular file.
    for (const std::string& path : {stale, otherOutput, folderLookAlike, tooLong, userFile}) SetAge(path, 3600);
    SetAge(fresh, 5);

    // Called with the link, as a camera whose output is a link: the target's folder is cleaned.
    EXPECT_EQ(RemoveStaleTemporaries(folder.Path("link.jpg")), 1);
    EXPECT_FALSE(fs::exists(stale));
    for (const std::string& kept : {fresh, otherOutput, folderLookAlike, tooLong, userFile, output})
        EXPECT_TRUE(fs::exists(kept)) << kept;
    // A second call, given the output path itself, finds nothing left to remove.
    EXPECT_EQ(RemoveStaleTemporaries(output), 0);
}

TEST(StaleTemporaries, TheWritersTemporaryNamesAreShortFixedAndRecognised) {
    const std::string longName(250, 'n');
    const std::string shortName = "a.jpg";
    // A 250-character name and a five-character one give templates of equal length, at most 32, so
    // the temporary name stays short whatever the output is called.
    const std::string a = fs::path(TemporaryTemplateFor("/srv/" + longName)).filename().string();
    const std::string b = fs::path(TemporaryTemplateFor("/srv/" + shortName)).filename().string();
    EXPECT_EQ(a.size(), b.size());
    EXPECT_LE(a.size(), 32u);
    EXPECT_EQ(a.front(), '.');  // hidden from a web server's listings
    // The long name's template is recognised for that name only, not for another output.
    EXPECT_TRUE(IsTemporaryNameFor(longName, a));
    EXPECT_FALSE(IsTemporaryNameFor(shortName, a));
}

TEST(RemoveOutputFile, RemovesOnlyARegularFileOrALink) {
    TTempFolder folder;
    WriteBytes(folder.Path("file.jpg"), {'f'});
    WriteBytes(folder.Path("target.jpg"), {'t'});
    fs::create_symlink("target.jpg", folder.Path("link.jpg"));
    fs::create_directory(folder.Path("folder.jpg"));
    const std::string pipe = folder.Path("pipe.jpg");
    // A named pipe stands for a special file that the removal must leave alone.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);

    const struct {
        const char* Name;
        bool ThereAfter;
    } cases[] = {{"file.jpg", false}, {"link.jpg", false}, {"folder.jpg", true}, {"pipe.jpg", true},
                 {"missing.jpg", false}};
    // missing.jpg checks a call with nothing to remove; it must simply leave nothing there.
    for (const auto& c : cases) {
        RemoveOutputFile(folder.Path(c.Name));
        std::error_code error;
        // symlink_status looks at the name itself, so a link is judged by its own entry, not by
        // its target.
        EXPECT_EQ(fs::exists(fs::symlink_status(folder.Path(c.Name), error)), c.ThereAfter) << c.Name;
    }
    EXPECT_TRUE(fs::exists(folder.Path("target.jpg")));  // the link went, not what it points to
    EXPECT_TRUE(fs::is_directory(folder.Path("folder.jpg")));
}
