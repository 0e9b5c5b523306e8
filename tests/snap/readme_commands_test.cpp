// The README's fotello-snap commands, run as they stand there, in a home and
// a program folder of their own: the README cannot drift from the program.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "ArchiveNames.h"
#include "ImageFiles.h"
#include "RunTool.h"
#include "TempFolder.h"
#include "TestCameraServer.h"

namespace fs = std::filesystem;

namespace {

// The lines of the README's ```sh blocks that start with `program`.
std::vector<std::string> ReadmeCommands(const std::string& program) {
    std::ifstream readme(std::string(FOTELLO_TEST_SOURCE) + "/../README.md");
    std::vector<std::string> commands;
    bool inShell = false;
    for (std::string line; std::getline(readme, line);) {
        if (line.rfind("```", 0) == 0) {
            inShell = line == "```sh";
            continue;
        }
        if (inShell && line.rfind(program + " ", 0) == 0) commands.push_back(line);
    }
    return commands;
}

// The README's ```ini block that starts with `firstLine`, whole.
std::string ReadmeIniBlock(const std::string& firstLine) {
    std::ifstream readme(std::string(FOTELLO_TEST_SOURCE) + "/../README.md");
    std::string block;
    bool inIni = false, wanted = false;
    for (std::string line; std::getline(readme, line);) {
        if (line.rfind("```", 0) == 0) {
            if (wanted) return block;
            inIni = line == "```ini";
            continue;
        }
        if (inIni && block.empty() && line == firstLine) wanted = true;
        if (wanted) block += line + "\n";
    }
    return block;
}

// `text` with each `from` replaced by `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// A copy of fotello-snap in a folder of its own with the window's settings
// file beside it, as the build tree and a portable copy have them.
class ReadmeCommandsTest : public testing::Test {
protected:
    ReadmeCommandsTest() {
        for (const char* folder : {"bin", "home", "work", "archive"}) fs::create_directory(Folder.Root() / folder);
        fs::copy_file(FOTELLO_SNAP_PATH, Folder.Root() / "bin/fotello-snap");
    }
    void WriteWindowSettings(const std::string& text) {
        std::ofstream(Folder.Path("bin/fotello.ini")) << text;
    }
    TToolRun Run(const std::string& command) {
        return RunTool("cd " + Quoted(Folder.Path("work")) + " && HOME=" + Quoted(Folder.Path("home")) +
                       " PATH=" + Quoted(Folder.Path("bin")) + ":\"$PATH\" " + command);
    }
    TTempFolder Folder;
};

}  // namespace

TEST_F(ReadmeCommandsTest, TheTimeLapseCommandReadsTheWindowsSettingsFile) {
    const std::vector<std::string> commands = ReadmeCommands("fotello-snap timelapse");
    ASSERT_FALSE(commands.empty()) << "the README shows no time-lapse command";
    WriteWindowSettings("[Fotello]\nArchive=" + Folder.Path("archive/") + "\n");
    // Camera 1's pictures of 15 December 2026, one a minute from noon.
    TLocalTime noon;
    noon.Year = 2026;
    noon.Month = 12;
    noon.Day = 15;
    noon.Hour = 12;
    for (int minute = 0; minute < 5; ++minute) {
        QImage picture(64, 48, QImage::Format_RGB888);
        picture.fill(QColor(40 * minute, 120, 200));
        const std::string name = ArchiveNameBefore(noon, -60 * minute, "Cam1-");
        ASSERT_TRUE(picture.save(QString::fromStdString(Folder.Path("archive/" + name)), "JPG"));
    }
    for (const std::string& command : commands) {
        const TToolRun run = Run(command);
        EXPECT_EQ(run.ExitCode, 0) << command << "\n" << run.Output;
    }
    EXPECT_GT(fs::file_size(Folder.Root() / "work/day.mp4"), 0u);
    EXPECT_FALSE(fs::exists(Folder.Root() / "bin/fotello-snap.ini"));
}

// Not run here: scripts/run.sh starts the window and scripts/test.sh runs
// this very suite; the package scripts and systemctl need root. CI runs
// the scripts itself.

// The snapshot command as written, with the README's [Sources] section. The
// README's settings path (/srv/cam/) and camera (a documentation address)
// cannot exist here: a settings file in the test's folder and a local RTSP
// camera stand in for them, nothing else changes.
TEST_F(ReadmeCommandsTest, TheSnapshotCommandTakesPicturesFromTheFrontDoorUntilStopped) {
    const std::vector<std::string> commands = ReadmeCommands("fotello-snap --settings");
    ASSERT_EQ(commands.size(), 1u) << "the README shows one snapshot command";
    const std::string sources = ReadmeIniBlock("[Sources]");
    ASSERT_NE(sources.find("Front door=rtsp://admin@192.0.2.10/stream1\n"), std::string::npos) << sources;
    TTestRtspServer camera;
    ASSERT_GT(camera.Port(), 0);
    const std::string settings = Folder.Path("srv-cam/fotello.ini");
    fs::create_directory(Folder.Root() / "srv-cam");
    std::ofstream(settings) << "[Camera1]\nFile=" << Folder.Path("work/front.jpg") << "\n"
                            << Replaced(sources, "rtsp://admin@192.0.2.10/stream1", camera.Uri("/mjpeg"));
    const std::string command = Replaced(commands[0], "/srv/cam/fotello.ini", settings);
    // "--every 5" runs until stopped: SIGTERM after a few snapshots' time, as a
    // service manager stops it; it ends cleanly with its own exit code.
    const TToolRun run = Run("timeout --preserve-status -s TERM 20 " + command);
    EXPECT_EQ(run.ExitCode, 0) << command << "\n" << run.Output;
    EXPECT_TRUE(run.Output.empty()) << "--quiet prints nothing but errors:\n" << run.Output;
    const TPictureLoadResult picture = LoadPictureAnyCase(Folder.Path("work/front.jpg"));
    EXPECT_TRUE(picture.Ok) << picture.Error;
}

// "man snap/fotello-snap.1" from the source folder, as the README says.
TEST_F(ReadmeCommandsTest, TheManualPageOpensFromTheSourceFolder) {
    REQUIRE_TOOL("man");
    const std::string readme = [] {
        std::ifstream file(std::string(FOTELLO_TEST_SOURCE) + "/../README.md");
        return std::string(std::istreambuf_iterator<char>(file), {});
    }();
    ASSERT_NE(readme.find("`man snap/fotello-snap.1`"), std::string::npos);
    const TToolRun run = RunTool("cd " + Quoted(std::string(FOTELLO_TEST_SOURCE) + "/..") +
                                 " && LC_ALL=C MANPAGER=cat MANWIDTH=80 man snap/fotello-snap.1");
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    for (const char* option : {"--settings", "--every", "--archive", "--settle", "--timeout"})
        EXPECT_NE(run.Output.find(option), std::string::npos) << option;
}
