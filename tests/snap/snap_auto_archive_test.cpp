// fotello-snap follows the settings file's "Archive a copy every N minutes":
// a prefixed copy of the live snapshot at that pace, within a run and from one
// run to the next, never of the alternative picture, published like the
// window's.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <array>
#include <fstream>

#include "ArchiveNames.h"
#include "ArchivePictureName.h"
#include "DateTimeFormat.h"
#include "OneColourPicture.h"
#include "RunTool.h"
#include "SnapProcess.h"
#include "TempFolder.h"
#include "TestSecretFile.h"
#include "TestServers.h"

namespace fs = std::filesystem;

namespace {

class SnapAutoArchive : public testing::Test {
protected:
    SnapAutoArchive() {
        fs::create_directory(Archive());
        // A light scene, and a dark alternative picture.
        SaveOneColourPicture(Folder.Path("scene.png"), QColor(150, 190, 230));
        SaveOneColourPicture(Folder.Path("closed.png"), QColor(10, 10, 10));
    }
    std::string Archive() const { return Folder.Path("archive/"); }
    // Camera keys follow each camera's File line. more is appended after [Sources], so it can open
    // further sections, such as a second [Fotello] or a [Publish] section.
    std::string WriteSettings(const std::string& camera1Keys, const std::string& camera2Keys = {},
                              const std::string& more = {}) {
        const std::string path = Folder.Path("fotello.ini");
        std::ofstream(path) << "[Camera1]\nFile=" << Folder.Path("out.jpg") << "\n" << camera1Keys
                            << "\n[Camera2]\nFile1=" << Folder.Path("out2.jpg") << "\n" << camera2Keys
                            << "\n[Fotello]\nArchive=" << Archive() << "\n[Sources]\nScene=file://"
                            << Folder.Path("scene.png") << "\n" << more;
        return path;
    }
    // How many archive pictures carry each prefix (none, Cam1-, Cam2-).
    std::array<int, 3> Copies() const {
        // Names the parser rejects are skipped, and each accepted name counts in the slot its
        // PrefixSelector picks.
        std::array<int, 3> count{};
        for (const auto& entry : fs::directory_iterator(Archive()))
            if (const auto name = ParseArchivePictureName(entry.path().filename().string(), 2026))
                ++count[name->PrefixSelector];
        return count;
    }

    TTempFolder Folder;
};

struct TSnapCase {
    const char* Name;
    const char* Camera1Keys;
    const char* Camera2Keys;
    // The runs are separate processes started in order against the same settings and archive, so
    // copies left by one run pace the next.
    std::vector<const char*> Runs;  // each run's options after --settings
    std::array<int, 3> Copies;      // unprefixed, Cam1-, Cam2-
};
// gtest prints a parameter through PrintTo, so failures name the case instead of dumping its
// bytes.
void PrintTo(const TSnapCase& c, std::ostream* os) { *os << c.Name; }

class SnapAutoArchiveCases : public SnapAutoArchive, public testing::WithParamInterface<TSnapCase> {};

TEST_P(SnapAutoArchiveCases, CopiesAtThePaceOfTheSettingsFile) {
    const TSnapCase& c = GetParam();
    const std::string settings = WriteSettings(c.Camera1Keys, c.Camera2Keys);
    for (const char* options : c.Runs) {
        // Every run takes the same settings and scene, and options adds the count and pace. An
        // empty string is a single snapshot.
        const TToolRun run = RunSnap("--settings " + settings + " --source Scene " + options);
        ASSERT_EQ(run.ExitCode, 0) << options << "\n" << run.Output;
    }
    EXPECT_EQ(Copies(), c.Copies);
}

// The name generator makes each Name the test's suffix, so names must be unique identifiers. Four
// snapshots 0.2 s apart span under a minute, so AutoArchive=1 allows one Cam1- copy, and three
// single runs in a row also leave one. Camera 2 reads AutoArchive1 and writes Cam2-. --archive
// makes two unprefixed copies and no timed one.
INSTANTIATE_TEST_SUITE_P(
    Cases, SnapAutoArchiveCases,
    testing::Values(
        TSnapCase{"OffByDefault", "", "", {"--count 3 --every 0.1"}, {0, 0, 0}},
        TSnapCase{"ZeroIsOff", "AutoArchive=0", "", {"--count 3 --every 0.1"}, {0, 0, 0}},
        TSnapCase{"OnceWithinTheMinuteOfARun", "AutoArchive=1", "", {"--count 4 --every 0.2"}, {0, 1, 0}},
        // A run a minute from cron: the copies already there keep the pace.
        TSnapCase{"OnceOverRunsStartedOneAfterAnother", "AutoArchive=1", "", {"", "", ""}, {0, 1, 0}},
        TSnapCase{"CameraTwoHasItsOwnKeyAndPrefix", "AutoArchive=1", "AutoArchive1=1",
                  {"--camera 2", "--camera 2"}, {0, 0, 1}},
        // --archive copies every snapshot itself; no second, timed copy.
        TSnapCase{"TheArchiveOptionMakesTheOnlyCopies", "AutoArchive=1", "", {"--archive --count 2 --every 1.1"},
                  {2, 0, 0}}),
    [](const testing::TestParamInfo<TSnapCase>& row) { return std::string(row.param.Name); });

}  // namespace

// "When it's light" shows the alternative picture: it is never archived.
TEST_F(SnapAutoArchive, TheAlternativePictureIsWrittenButNotCopied) {
    // These keys make camera 1 show closed.png when it is light. The output must name the
    // alternative picture, yet with AutoArchive=1 on, no copy may appear.
    const std::string settings = WriteSettings("AutoArchive=1\nLowLight=1\nrbDark=0\nrbLight=1\nrbTimes=0\nLightFile=" +
                                               Folder.Path("closed.png"));
    const TToolRun run = RunSnap("--settings " + settings + " --source Scene --count 2 --every 0.1");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_NE(run.Output.find("(alternative picture)"), std::string::npos) << run.Output;
    EXPECT_EQ(Copies(), (std::array<int, 3>{0, 0, 0}));
}

TEST_F(SnapAutoArchive, AnOlderCopyLetsTheNextOneThroughAndTheBudgetHolds) {
    const TLocalTime now = SystemLocalTime();
    // The Cam1- copy 120 s old is as old as the 2-minute pace, so a new copy goes through. The
    // 40-day-old one is past the 10-day budget set in the second [Fotello] section. Both files
    // hold only "x", since pace and budget go by names, and what remains is the recent copy plus
    // the new one.
    const std::string recent = ArchiveNameBefore(now, 120, "Cam1-");
    const std::string old = ArchiveNameDaysBefore(now, 40, "Cam1-");
    for (const std::string& name : {recent, old}) std::ofstream(Archive() + name) << "x";
    const std::string settings = WriteSettings("AutoArchive=2", "", "[Fotello]\nKeepDaysOn=1\nKeepDays=10\n");
    const TToolRun run = RunSnap("--settings " + settings + " --source Scene");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_NE(run.Output.find("Removed 1 picture"), std::string::npos) << run.Output;
    EXPECT_FALSE(fs::exists(Archive() + old));
    EXPECT_TRUE(fs::exists(Archive() + recent));
    EXPECT_EQ(Copies(), (std::array<int, 3>{0, 2, 0}));
}

TEST_F(SnapAutoArchive, AMissingFolderIsSaidAndARepeatingRunGoesOn) {
    const std::string settings = WriteSettings("AutoArchive=1");
    // Only the empty archive folder is removed. The run must say which folder is missing and exit
    // with 1, yet still write out.jpg.
    fs::remove(Archive());
    const TToolRun once = RunSnap("--settings " + settings + " --source Scene");
    EXPECT_EQ(once.ExitCode, 1) << once.Output;
    EXPECT_NE(once.Output.find("archive folder \"" + Archive() + "\" not found"), std::string::npos) << once.Output;
    EXPECT_TRUE(fs::exists(Folder.Path("out.jpg")));

    // Every snapshot of a repeating run is taken; the reason is said once.
    const TToolRun repeating = RunSnap("--settings " + settings + " --source Scene --count 3 --every 0.1");
    EXPECT_EQ(repeating.ExitCode, 1) << repeating.Output;
    int said = 0, taken = 0;
    // Each search restarts one past the last hit, and " bytes, light level" appears once per
    // snapshot taken.
    for (size_t at = 0; (at = repeating.Output.find("not found", at)) != std::string::npos; ++at) ++said;
    for (size_t at = 0; (at = repeating.Output.find(" bytes, light level", at)) != std::string::npos; ++at) ++taken;
    EXPECT_EQ(said, 1) << repeating.Output;
    EXPECT_EQ(taken, 3) << repeating.Output;
}

// The timed copy goes to the publish server's archive folder, as the
// window's Archive button sends it.
TEST_F(SnapAutoArchive, TheTimedCopyIsPublished) {
    testservers::TFtpServer server(false);
    server.Start();
    const TPublishTarget target = server.Target("cam1.jpg");
    const std::string secretFile = WriteSecretFile(Folder, "publish.secret", target.Secret);
    fs::create_directory(server.RemotePath("archive"));
    // Cuts target.Uri after its last slash and adds archive/, so the remote archive sits beside
    // cam1.jpg, in the folder created above.
    const std::string archiveUri = target.Uri.substr(0, target.Uri.rfind('/') + 1) + "archive/";
    const std::string settings =
        WriteSettings("AutoArchive=1", "",
                      "[Publish]\nPublishTo=" + target.Uri + "\nPublishUser=" + target.User +
                          "\nPublishSecretFile=" + secretFile + "\nPublishArchive=1\nPublishArchiveTo=" +
                          archiveUri + "\n");
    // Two snapshots 0.1 s apart fall within one minute, so AutoArchive=1 makes exactly one timed
    // copy. That copy must be published under the same Cam1- name it has locally.
    const TToolRun run = RunSnap("--settings " + settings + " --source Scene --count 2 --every 0.1");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    std::vector<std::string> published;
    for (const auto& entry : fs::directory_iterator(server.RemotePath("archive")))
        published.push_back(entry.path().filename().string());
    ASSERT_EQ(published.size(), 1u) << run.Output;
    EXPECT_TRUE(published[0].starts_with("Cam1-")) << published[0];
    EXPECT_TRUE(fs::exists(Archive() + published[0]));
}
