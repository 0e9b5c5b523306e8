// fotello-snap and the archive: the storage budget after archiving, and
// time-lapse videos from the command line.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QImage>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>

#include "ArchiveNames.h"
#include "DateTimeFormat.h"
#include "RunTool.h"
#include "TempFolder.h"

namespace fs = std::filesystem;

namespace {

TToolRun RunSnap(const std::string& arguments) { return RunTool(std::string(FOTELLO_SNAP_PATH) + " " + arguments); }

double VideoSeconds(const std::string& path) {
    const std::string facts = RunTool("gst-discoverer-1.0 '" + path + "'").Output;
    std::smatch m;
    if (!std::regex_search(facts, m, std::regex(R"(Duration: (\d+):(\d+):([\d.]+))"))) return -1;
    return std::stoi(m[1]) * 3600 + std::stoi(m[2]) * 60 + std::stod(m[3]);
}

class SnapArchiveTest : public testing::Test {
protected:
    SnapArchiveTest() {
        fs::create_directory(Archive());
        QImage picture(64, 48, QImage::Format_RGB888);
        picture.fill(QColor(150, 90, 30));
        picture.save(QString::fromStdString(Folder.Path("scene.png")));
    }
    std::string Archive() const { return Folder.Path("archive/"); }
    std::string WriteSettings(const std::string& fotelloKeys) {
        const std::string path = Folder.Path("fotello.ini");
        std::ofstream(path) << "[Camera1]\nFile=" << Folder.Path("out.jpg") << "\n[Fotello]\nArchive="
                            << Archive() << "\n" << fotelloKeys << "\n[Sources]\nScene=file://"
                            << Folder.Path("scene.png") << "\n";
        return path;
    }
    // A small picture of the archive, taken at the name's moment.
    void Picture(const std::string& name) {
        QImage picture(32, 24, QImage::Format_RGB888);
        picture.fill(QColor(20, 200, 90));
        picture.save(QString::fromStdString(Archive() + name), "JPG");
    }
    bool Exists(const std::string& name) const { return fs::exists(Archive() + name); }

    TTempFolder Folder;
};

}  // namespace

TEST_F(SnapArchiveTest, ArchivingAppliesTheStorageBudget) {
    const TLocalTime now = SystemLocalTime();
    const std::string old = ArchiveNameDaysBefore(now, 40);
    const std::string young = ArchiveNameDaysBefore(now, 2, "Cam1-");
    for (const std::string& name : {old, young, std::string("holiday.jpg"), "x" + old}) Picture(name);
    const std::string settings = WriteSettings("KeepDaysOn=1\nKeepDays=10");

    const TToolRun run = RunSnap("--settings " + settings + " --source Scene --archive");
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_NE(run.Output.find("Removed 1 picture, 0.0 MB, older than 40 days\n"), std::string::npos)
        << run.Output;
    EXPECT_FALSE(Exists(old));
    for (const std::string& name : {young, std::string("holiday.jpg"), "x" + old})
        EXPECT_TRUE(Exists(name)) << name;

    // Quiet: the same work, nothing printed.
    const std::string older = ArchiveNameDaysBefore(now, 30);
    Picture(older);
    const TToolRun quiet = RunSnap("--settings " + settings + " --source Scene --archive --quiet");
    EXPECT_EQ(quiet.ExitCode, 0);
    EXPECT_EQ(quiet.Output, "");
    EXPECT_FALSE(Exists(older));

    // Off: nothing goes.
    const std::string off = WriteSettings("KeepDaysOn=0\nKeepDays=10");
    Picture(older);
    EXPECT_EQ(RunSnap("--settings " + off + " --source Scene --archive --quiet").ExitCode, 0);
    EXPECT_TRUE(Exists(older));
}

TEST_F(SnapArchiveTest, TimelapseOfACameraBetweenTwoMoments) {
    // Every 20 minutes over two days, for both prefixes and none.
    const TLocalTime end{2026, 12, 16, 0, 0, 0, 0, 3};
    for (int i = 1; i <= 144; ++i)
        for (const char* prefix : {"", "Cam1-", "Cam2-"})
            if (i % 3 == 0 || *prefix == 0) Picture(ArchiveNameBefore(end, i * 1200LL, prefix));
    const std::string video = Folder.Path("day.mp4");

    // 15 December: 72 pictures without a prefix and 24 of camera 1.
    const TToolRun quiet = RunSnap("timelapse --folder " + Archive() +
                               " --from 2026-12-15 --to 2026-12-15 --camera 1 --fps 24 --output " +
                               video + " --quiet");
    EXPECT_EQ(quiet.ExitCode, 0) << quiet.Output;
    EXPECT_EQ(quiet.Output, "");
    EXPECT_NEAR(VideoSeconds(video), 96.0 / 24, 0.05);

    // Not on a terminal: the summary line only. The settings file names the folder.
    const std::string settings = WriteSettings("");
    const TToolRun piped = RunSnap("timelapse --settings " + settings +
                               " --from '2026-12-14 12:00' --to '2026-12-14 13:59' --fps 2 --output " +
                               Folder.Path("noon.webm"));
    EXPECT_EQ(piped.ExitCode, 0) << piped.Output;
    EXPECT_EQ(piped.Output, "Made noon.webm: 10 frames, 5.0 seconds at 2 frames per second\n");
    EXPECT_NEAR(VideoSeconds(Folder.Path("noon.webm")), 5.0, 0.05);

    // On a terminal: a progress line that updates in place.
    const TToolRun terminal = RunTool("script -qec \"" + std::string(FOTELLO_SNAP_PATH) +
                              " timelapse --folder " + Archive() + " --camera 2 --output " +
                              Folder.Path("two.mp4") + "\" /dev/null");
    EXPECT_EQ(terminal.ExitCode, 0) << terminal.Output;
    EXPECT_NE(terminal.Output.find(" of 192 pictures ("), std::string::npos) << terminal.Output;
    EXPECT_NE(terminal.Output.find("Made two.mp4: 192 frames"), std::string::npos);
}

TEST_F(SnapArchiveTest, TimelapseMistakesAreExplained) {
    Picture("26-12-15_120000.jpg");
    struct TCase {
        std::string Arguments;
        int ExitCode;
        const char* Says;
    };
    const std::string folder = " --folder " + Archive();
    const std::string out = " --output " + Folder.Path("v.mp4");
    for (const TCase& c : {
             TCase{"timelapse" + folder, 2, "timelapse needs --output FILE"},
             TCase{"timelapse" + folder + " --output v.avi", 2, "must end in .mp4"},
             TCase{"timelapse" + folder + out + " --fps 0", 2, "--fps takes a whole number"},
             TCase{"timelapse" + folder + out + " --from 2026-13-01", 2, "--from takes a date"},
             TCase{"timelapse" + folder + out + " --size 4k", 2, "--size takes captured"},
             TCase{"timelapse" + folder + out + " --camera 3", 2, "--camera takes 1 or 2"},
             TCase{"timelapse" + folder + out + " --frobnicate", 2, "unknown timelapse option"},
             TCase{"timelapse" + folder + out + " --from 2027-01-01", 1, "no archive pictures"},
             TCase{"timelapse --folder " + Folder.Path("missing") + out, 1, "not found"},
             TCase{"timelapse --settings " + Folder.Path("none.ini") + out, 3, "not found"},
         }) {
        const TToolRun run = RunSnap(c.Arguments);
        EXPECT_EQ(run.ExitCode, c.ExitCode) << c.Arguments << "\n" << run.Output;
        EXPECT_NE(run.Output.find(c.Says), std::string::npos) << c.Arguments << "\n" << run.Output;
    }
    EXPECT_FALSE(fs::exists(Folder.Path("v.mp4")));
    EXPECT_NE(RunSnap("timelapse --help").Output.find("Usage: fotello-snap timelapse"),
              std::string::npos);
}

TEST_F(SnapArchiveTest, TheRootIsNeverAnArchiveFolder) {
    const std::string path = Folder.Path("root.ini");
    std::ofstream(path) << "[Camera1]\nFile=" << Folder.Path("out.jpg")
                        << "\n[Fotello]\nArchive=/\nKeepDaysOn=1\n"
                        << "[Sources]\nScene=file://" << Folder.Path("scene.png") << "\n";
    const TToolRun run = RunSnap("--settings " + path + " --source Scene --archive");
    EXPECT_NE(run.ExitCode, 0) << run.Output;
    EXPECT_NE(run.Output.find("the filesystem root is never used as an archive folder"),
              std::string::npos)
        << run.Output;
}
