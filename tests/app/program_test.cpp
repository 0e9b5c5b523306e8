#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "ImageFiles.h"
#include "TempFolder.h"

namespace {

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return condition();
}

// The real program, copied into a folder of its own so that its settings
// and help files land there.
TEST(Program, StartsFromItsSettingsCapturesAndSavesOnSigterm) {
    TTempFolder folder;
    const std::string program = folder.Path("fotello");
    std::filesystem::copy_file(FOTELLO_PROGRAM_PATH, program);
    {
        std::ofstream ini(folder.Path("fotello.ini"));
        ini << "; written by hand\n[camera1]\ninterval=1\nAUTOSELECT=1\nAuto=1\nFile="
            << folder.Path("live.png") << "\n\n[Sources]\nPattern=testsrc:320x240\n\n[Other]\nKeep=me\n";
    }

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    const std::string output = folder.Path("live.png");
    const bool written = WaitUntil([&] { return std::filesystem::exists(output); }, std::chrono::seconds(20));
    const bool helpWritten = std::filesystem::exists(folder.Path("fotello.html"));
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);

    ASSERT_TRUE(written);
    EXPECT_TRUE(helpWritten);
    const TPictureLoadResult picture = LoadPictureAnyCase(output);
    ASSERT_TRUE(picture.Ok) << picture.Error;
    EXPECT_EQ(picture.Picture.Width(), 352);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    const std::string saved = ReadText(folder.Path("fotello.ini"));
    EXPECT_EQ(saved.rfind("; written by hand\n[camera1]\ninterval=1\n", 0), 0u) << saved;
    EXPECT_NE(saved.find("Quality=60"), std::string::npos) << saved;  // every key is written
    EXPECT_NE(saved.find("[Other]\nKeep=me"), std::string::npos) << saved;
    EXPECT_NE(saved.find("Pattern=testsrc:320x240"), std::string::npos) << saved;
    EXPECT_FALSE(std::filesystem::exists(folder.Path("fotello.html")));
}

}  // namespace
