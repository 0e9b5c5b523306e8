/*
 * Runs the built program as a child process in throwaway folders and checks from outside what it
 * leaves on disk. Each test copies the executable beside a hand-written fotello.ini, forks and
 * execs it on the offscreen Qt platform, and polls until start-up shows on disk. It then sends
 * SIGTERM, reaps the child and reads the settings back, expecting hand-written lines and foreign
 * sections kept, every key written, a zero exit status and the help file written at start removed.
 * ReadText and WaitUntil are shared by all tests; EdgeSettings builds settings text from the
 * setting table.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <map>
#include <utime.h>

#include "ImageFiles.h"
#include "SettingsTable.h"
#include "TempFolder.h"

namespace {

// Copies the file into a string stream in one insertion of its buffer, so the text comes back byte
// for byte, line ends included.
std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Polls every 100 ms until the condition holds or the limit passes, so a 20 second limit means
// about 200 polls.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // One last check after the deadline, so a condition that became true during the final sleep
    // still counts.
    return condition();
}

// The real program, copied into a folder of its own so that its settings
// and help files land there.
TEST(Program, StartsFromItsSettingsCapturesAndSavesOnSigterm) {
    TTempFolder folder;
    const std::string program = folder.Path("fotello");
    std::filesystem::copy_file(FOTELLO_PROGRAM_PATH, program);
    {
        // The inner block closes the stream, so the file is flushed before the child can read it.
        std::ofstream ini(folder.Path("fotello.ini"));
        // The comment line and the Other section are checked after the close to show that the
        // program keeps text it did not itself write.
        ini << "; written by hand\n[camera1]\ninterval=1\nAUTOSELECT=1\nAuto=1\nFile="
            << folder.Path("live.png") << "\n\n[Sources]\nPattern=testsrc:320x240\n\n[Other]\nKeep=me\n";
    }

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // Child branch: offscreen lets Qt start with no display, and _exit(127) ends a child whose
    // execl failed without running the parent's exit handlers.
    if (child == 0) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    const std::string output = folder.Path("live.png");
    // The output file appearing shows a capture ran; the help file is checked at that moment
    // because it is gone again after the close.
    const bool written = WaitUntil([&] { return std::filesystem::exists(output); }, std::chrono::seconds(20));
    const bool helpWritten = std::filesystem::exists(folder.Path("fotello.html"));
    // SIGTERM is the path under test: the program is expected to save its settings and exit with
    // status 0.
    kill(child, SIGTERM);
    int status = 0;
    // Reaped before any ASSERT can return early, so a failing test never leaves the child running.
    waitpid(child, &status, 0);

    ASSERT_TRUE(written);
    EXPECT_TRUE(helpWritten);
    const TPictureLoadResult picture = LoadPictureAnyCase(output);
    ASSERT_TRUE(picture.Ok) << picture.Error;
    // The expected width is 352 although the pattern source is 320 wide.
    EXPECT_EQ(picture.Picture.Width(), 352);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    const std::string saved = ReadText(folder.Path("fotello.ini"));
    // rfind with position 0 is a starts-with test: the hand-written opening lines must stay first
    // and unchanged.
    EXPECT_EQ(saved.rfind("; written by hand\n[camera1]\ninterval=1\n", 0), 0u) << saved;
    EXPECT_NE(saved.find("Quality=60"), std::string::npos) << saved;  // every key is written
    EXPECT_NE(saved.find("[Other]\nKeep=me"), std::string::npos) << saved;
    EXPECT_NE(saved.find("Pattern=testsrc:320x240"), std::string::npos) << saved;
    EXPECT_FALSE(std::filesystem::exists(folder.Path("fotello.html")));
}

// A program folder whose name is not UTF-8 (an old Latin-1 "café"): the
// settings are read from beside the program and written back there, and the
// default output lies there too; the user's configuration folder stays empty.
TEST(Program, KeepsItsFilesBesideItInAFolderNamedInAnotherEncoding) {
    TTempFolder root;
    TTempFolder configuration;
    // The trailing slash lets every later path be built by plain concatenation.
    const std::string folder = root.Path("caf\xe9") + "/";
    std::filesystem::create_directory(folder);
    const std::string program = folder + "fotello";
    std::filesystem::copy_file(FOTELLO_PROGRAM_PATH, program);
    std::ofstream(folder + "fotello.ini")
        << "[camera1]\ninterval=1\nAUTOSELECT=1\nAuto=1\n\n[Sources]\nPattern=testsrc:320x240\n";

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // The user's configuration folder is pointed at an empty temporary folder, so any settings
        // written there are caught by the last check.
        setenv("XDG_CONFIG_HOME", configuration.Path().c_str(), 1);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // The settings give no File key, so the test waits for the default output name beside the
    // program.
    const std::string output = folder + "untitled.jpg";
    const bool written =
        WaitUntil([&] { return std::filesystem::exists(output); }, std::chrono::seconds(20));
    const bool helpWritten = std::filesystem::exists(folder + "fotello.html");
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);

    EXPECT_TRUE(written);
    EXPECT_TRUE(helpWritten);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string saved = ReadText(folder + "fotello.ini");
    EXPECT_EQ(saved.rfind("[camera1]\ninterval=1\n", 0), 0u) << saved;
    EXPECT_NE(saved.find("\nFile=" + output + "\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("Quality=60"), std::string::npos) << saved;
    EXPECT_FALSE(std::filesystem::exists(folder + "fotello.html"));  // removed at close
    // Passes when that folder is empty or holds no Fotello/fotello.ini.
    EXPECT_TRUE(std::filesystem::is_empty(configuration.Root()) ||
                !std::filesystem::exists(configuration.Root() / "Fotello" / "fotello.ini"));
}

// A settings file at the edge of every range: every boolean on, every
// number at its maximum (or minimum), a video source to open at start.
std::string EdgeSettings(bool maximum, const std::string& outputFolder) {
    // The map collects lines per section while the vector remembers first-seen order, since the
    // map alone would iterate sections sorted by name.
    std::map<std::string, std::vector<std::string>> sections;
    std::vector<std::string> order;
    ForEachSetting([&](const TSettingRow& row, int camera) {
        std::string value;
        switch (row.Type) {
            case TSettingType::Boolean: value = "1"; break;
            case TSettingType::Integer:
                value = std::to_string(maximum ? row.Maximum : row.Minimum);
                break;
            // 16777215 is 0xFFFFFF, the largest 24-bit colour value.
            case TSettingType::Colour: value = maximum ? "16777215" : "0"; break;
            case TSettingType::Text:
                // Text settings are skipped unless their key starts with File; those get an output
                // in the given folder, e.g. out1.jpg for camera 1.
                if (SettingKey(row, camera).rfind("File", 0) != 0) return;
                value = outputFolder + "out" + std::to_string(camera) + ".jpg";
                break;
        }
        const std::string section = SettingSection(row, camera);
        if (!sections.count(section)) order.push_back(section);
        sections[section].push_back(SettingKey(row, camera) + "=" + value);
    });
    std::string text;
    for (const std::string& section : order) {
        text += "[" + section + "]\n";
        for (const std::string& line : sections[section]) text += line + "\n";
    }
    return text + "[Sources]\nPattern=testsrc:320x240\n";
}

// Each extreme once: start-up survives it, and SIGTERM then saves and ends.
TEST(Program, SurvivesEveryStoredSettingAtItsEdges) {
    for (const bool maximum : {true, false}) {
        SCOPED_TRACE(maximum ? "maximum" : "minimum");
        TTempFolder folder;
        const std::string program = folder.Path("fotello");
        std::filesystem::copy_file(FOTELLO_PROGRAM_PATH, program);
        const std::string settings = folder.Path("fotello.ini");
        std::ofstream(settings) << EdgeSettings(maximum, folder.Path());
        // An old date shows whether the close wrote the file again.
        const utimbuf old{946684800, 946684800};
        // A fixed old modification time; the st_mtime check after the close shows whether the file
        // was written again.
        ASSERT_EQ(utime(settings.c_str(), &old), 0);

        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // The help file is written late in start-up, after every setting is applied.
        const bool started = WaitUntil(
            [&] { return std::filesystem::exists(folder.Path("fotello.html")); },
            std::chrono::seconds(60));
        kill(child, SIGTERM);
        int status = 0;
        // WNOHANG polling bounds the wait; a child still running after 60 seconds is killed so the
        // test cannot hang, and its status then fails the exit check.
        const bool ended = WaitUntil([&] { return waitpid(child, &status, WNOHANG) == child; },
                                     std::chrono::seconds(60));
        if (!ended) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
        }

        EXPECT_TRUE(started);
        EXPECT_TRUE(ended);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        struct stat written {};
        ASSERT_EQ(stat(settings.c_str(), &written), 0);
        EXPECT_GT(written.st_mtime, old.modtime);
        EXPECT_NE(ReadText(settings).find("Hint=1"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(folder.Path("fotello.html")));
    }
}

}  // namespace
