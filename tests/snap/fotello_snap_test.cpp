#include <gtest/gtest.h>

#include <QImage>
#include <array>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

#include "ImageFiles.h"
#include "TempFolder.h"
#include "TestServers.h"

namespace {

struct TRun {
    int ExitCode = -1;
    std::string Output;  // standard output and standard error together
};

TRun RunSnap(const std::string& arguments) {
    const std::string command = std::string(FOTELLO_SNAP_PATH) + " " + arguments + " 2>&1";
    TRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    std::array<char, 512> buffer;
    while (fgets(buffer.data(), buffer.size(), pipe)) run.Output += buffer.data();
    const int status = pclose(pipe);
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

int CountLines(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

class FotelloSnapTest : public testing::Test {
protected:
    FotelloSnapTest() {
        // A still picture of one colour: blue 30, green 90, red 150.
        QImage picture(64, 48, QImage::Format_RGB888);
        picture.fill(QColor(150, 90, 30));
        picture.save(QString::fromStdString(Folder.Path("scene.png")));
    }

    std::string WriteSettings(const std::string& camera1Keys) {
        const std::string path = Folder.Path("fotello.ini");
        std::ofstream ini(path);
        ini << "[Camera1]\n" << camera1Keys << "\n[Sources]\nScene=file://" << Folder.Path("scene.png")
            << "\nPattern=testsrc:320x240\n";
        return path;
    }

    TTempFolder Folder;
};

TEST_F(FotelloSnapTest, StillPictureThroughMonoAndContrastAtThreeTwenty) {
    const std::string settings = WriteSettings(
        "File=" + Folder.Path("out.bmp") +
        "\nSize=1\nMono=1\nColour=1\nContrast=-60\ncbContrast=1\nOverlay=0\nAutoSelectDevice=0");
    const TRun run = RunSnap("--settings " + settings);
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_NE(run.Output.find(Folder.Path("out.bmp")), std::string::npos) << run.Output;
    EXPECT_NE(run.Output.find("light level"), std::string::npos);
    const TPictureLoadResult out = LoadPictureAnyCase(Folder.Path("out.bmp"));
    ASSERT_TRUE(out.Ok) << out.Error;
    ASSERT_EQ(out.Picture.Width(), 320);
    ASSERT_EQ(out.Picture.Height(), 240);
    // Grey (30 + 90 + 150) / 3 = 90, then 37 * 60 / 255 = 8 towards the middle.
    for (int y : {0, 100, 239})
        for (int x : {0, 160, 319}) {
            const uint8_t* p = out.Picture.Row(y) + x * 3;
            EXPECT_EQ((std::array<int, 3>{p[0], p[1], p[2]}), (std::array<int, 3>{98, 98, 98}))
                << x << "," << y;
        }
}

TEST_F(FotelloSnapTest, RepeatsOnSchedule) {
    const std::string settings = WriteSettings("File=" + Folder.Path("out.jpg"));
    const TRun run = RunSnap("--settings " + settings + " --source Pattern --count 3 --every 1");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(CountLines(run.Output), 3) << run.Output;
    const TPictureLoadResult out = LoadPictureAnyCase(Folder.Path("out.jpg"));
    ASSERT_TRUE(out.Ok) << out.Error;
    EXPECT_EQ(out.Picture.Width(), 352);
}

TEST_F(FotelloSnapTest, ErrorsGiveAMessageAndAnExitCode) {
    const std::string settings = WriteSettings("File=" + Folder.Path("out.jpg"));
    struct Case { std::string Arguments; int Exit; std::string Message; } cases[] = {
        {"--settings " + Folder.Path("absent.ini"), 3, "absent.ini not found"},
        {"--settings " + settings + " --source Nowhere", 4, "unknown source \"Nowhere\""},
        {"--settings " + settings + " --output " + Folder.Path("no/such/folder/out.bmp"), 1,
         "out.bmp"},
        {"--settings " + settings + " --output " + Folder.Path("out.JPG"), 1, "selects no format"},
        {"--settings " + settings + " --source file://" + Folder.Path("missing.png") +
             " --timeout 2",
         5, "delivered no frame within 2 seconds"},
        {"--camera 3", 2, "--camera takes 1 or 2"},
        {"--frobnicate", 2, "unknown option"},
    };
    for (const auto& c : cases) {
        const TRun run = RunSnap(c.Arguments);
        EXPECT_EQ(run.ExitCode, c.Exit) << c.Arguments << "\n" << run.Output;
        EXPECT_NE(run.Output.find(c.Message), std::string::npos) << c.Arguments << "\n" << run.Output;
        EXPECT_EQ(CountLines(run.Output), 1) << run.Output;
    }
}

TEST_F(FotelloSnapTest, HelpAndVersion) {
    EXPECT_NE(RunSnap("--help").Output.find("Usage: fotello-snap"), std::string::npos);
    EXPECT_EQ(RunSnap("--version").Output, "fotello-snap 4.7a\n");
}

TEST_F(FotelloSnapTest, ReaderNeverSeesAPartialFile) {
    const std::string settings = WriteSettings("File=" + Folder.Path("out.bmp"));
    const std::string path = Folder.Path("out.bmp");
    std::atomic<bool> done{false};
    int partial = 0, complete = 0;
    std::thread reader([&] {
        while (!done) {
            const std::vector<char> bytes = ReadBytes(path);
            if (bytes.size() < 6) continue;  // not there yet
            const uint32_t declared = static_cast<uint8_t>(bytes[2]) | static_cast<uint8_t>(bytes[3]) << 8 |
                                      static_cast<uint8_t>(bytes[4]) << 16 |
                                      static_cast<uint32_t>(static_cast<uint8_t>(bytes[5])) << 24;
            (declared == bytes.size() ? complete : partial)++;
        }
    });
    const TRun run = RunSnap("--settings " + settings + " --source Pattern --count 8 --every 0.1 --quiet");
    done = true;
    reader.join();
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(partial, 0);
    EXPECT_GT(complete, 0);
}

}  // namespace

// The settings' publish keys send each written picture to the server; the
// secret comes from a file that only its owner may read.
TEST_F(FotelloSnapTest, PublishesEachSnapshotWithTheSecretFromAnOwnerOnlyFile) {
    testservers::TFtpServer server(false);
    server.Start();
    const TPublishTarget target = server.Target("cam1.jpg");
    const std::string secretFile = Folder.Path("publish.secret");
    std::ofstream(secretFile) << target.Secret << "\n";
    const std::string settings = WriteSettings("File=" + Folder.Path("out.jpg")) + "";
    std::ofstream(settings, std::ios::app) << "[Publish]\nPublishTo=" << target.Uri << "\nPublishUser=" << target.User
                                           << "\nPublishSecretFile=" << secretFile << "\n";

    chmod(secretFile.c_str(), 0644);
    const TRun refused = RunSnap("--settings " + settings + " --source Scene");
    EXPECT_EQ(refused.ExitCode, 6) << refused.Output;
    EXPECT_NE(refused.Output.find("chmod 600"), std::string::npos) << refused.Output;
    EXPECT_EQ(refused.Output.find(target.Secret), std::string::npos) << refused.Output;
    EXPECT_FALSE(std::filesystem::exists(server.RemotePath("cam1.jpg")));

    chmod(secretFile.c_str(), 0600);
    const TRun run = RunSnap("--settings " + settings + " --source Scene");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_NE(run.Output.find("Published "), std::string::npos) << run.Output;
    EXPECT_EQ(ReadBytes(server.RemotePath("cam1.jpg")), ReadBytes(Folder.Path("out.jpg")));

    server.Stop();
    const TRun failed = RunSnap("--settings " + settings + " --source Scene");
    EXPECT_EQ(failed.ExitCode, 6) << failed.Output;
    EXPECT_NE(failed.Output.find("Publish failed: cannot connect"), std::string::npos) << failed.Output;
    EXPECT_TRUE(std::filesystem::exists(Folder.Path("out.jpg")));
}
