// The README's fotello-snap commands, run as they stand there, in a home and
// a program folder of their own: the README cannot drift from the program.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "ArchiveNames.h"
#include "RunTool.h"
#include "TempFolder.h"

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
