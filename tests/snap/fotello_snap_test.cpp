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
#include "NaturalFrame.h"
#include "TempFolder.h"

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

// Pictures the readers refuse end the run at once with the reader's reason
// (the generous timeout would otherwise run out first); nothing is written.
TEST_F(FotelloSnapTest, RefusedPicturesFailAtOnceWithTheReason) {
    std::vector<uint8_t> jpeg = EncodeImage(NaturalFrame(160, 120), TImageFormat::Jpeg, {});
    jpeg.resize(jpeg.size() / 2);
    WriteBytes(Folder.Path("cut.jpg"), std::vector<char>(jpeg.begin(), jpeg.end()));
    ASSERT_EQ(mkfifo(Folder.Path("pipe.jpg").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(Folder.Path("pipe.avi").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", Folder.Path("zero.png"));
    const std::string settings = WriteSettings("File=" + Folder.Path("out.jpg"));
    const struct {
        std::string Source;
        std::string Reason;
    } cases[] = {
        {"cut.jpg", "the picture is damaged: Premature end of JPEG file"},
        {"pipe.jpg", "\"" + Folder.Path("pipe.jpg") + "\" is a named pipe"},
        {"pipe.avi", "\"" + Folder.Path("pipe.avi") + "\" is a named pipe"},  // a video: the pipeline's way
        {"zero.png", "\"" + Folder.Path("zero.png") + "\" is a character device"},
    };
    for (const auto& c : cases) {
        const TRun run =
            RunSnap("--settings " + settings + " --source file://" + Folder.Path(c.Source) + " --timeout 120");
        EXPECT_EQ(run.ExitCode, 5) << c.Source << "\n" << run.Output;
        EXPECT_NE(run.Output.find(c.Reason), std::string::npos) << run.Output;
        EXPECT_EQ(run.Output.find("delivered no frame"), std::string::npos) << run.Output;
        EXPECT_EQ(CountLines(run.Output), 1) << run.Output;
        EXPECT_FALSE(std::filesystem::exists(Folder.Path("out.jpg"))) << c.Source;
    }
    // A missing file may still come: the wait runs out, with the reason.
    const TRun missing =
        RunSnap("--settings " + settings + " --source file://" + Folder.Path("missing.png") + " --timeout 1");
    EXPECT_EQ(missing.ExitCode, 5);
    EXPECT_NE(missing.Output.find("delivered no frame within 1 seconds: Cannot open \"" +
                                  Folder.Path("missing.png") + "\": No such file or directory"),
              std::string::npos)
        << missing.Output;
}

TEST_F(FotelloSnapTest, SpecialFileAsAlternativePictureIsAnError) {
    std::filesystem::create_symlink("/dev/zero", Folder.Path("zero.png"));
    const std::string settings =
        WriteSettings("File=" + Folder.Path("out.jpg") + "\nLowLight=1\nrbLight=1\nLightValue=0\nLightFile=" +
                      Folder.Path("zero.png"));
    const TRun run = RunSnap("--settings " + settings + " --source Scene");
    EXPECT_EQ(run.ExitCode, 1) << run.Output;
    EXPECT_NE(run.Output.find("alternative picture: \"" + Folder.Path("zero.png") + "\" is a character device"),
              std::string::npos)
        << run.Output;
    EXPECT_EQ(CountLines(run.Output), 1) << run.Output;
    EXPECT_FALSE(std::filesystem::exists(Folder.Path("out.jpg")));
}

TEST_F(FotelloSnapTest, ArchiveThatCannotBeWrittenExitsOne) {
    const auto settingsWithArchive = [this](const std::string& folder) {
        const std::string path = WriteSettings("File=" + Folder.Path("out.jpg"));
        std::ofstream(path, std::ios::app) << "[Fotello]\nArchive=" << folder << "\n";
        return path;
    };
    const TRun run = RunSnap("--settings " + settingsWithArchive(Folder.Path("no-such-folder")) +
                             " --source Scene --archive");
    EXPECT_EQ(run.ExitCode, 1) << run.Output;
    EXPECT_NE(run.Output.find("archive folder \"" + Folder.Path("no-such-folder") + "\" not found"),
              std::string::npos)
        << run.Output;

    std::filesystem::create_directory(Folder.Path("archive"));
    const TRun archived =
        RunSnap("--settings " + settingsWithArchive(Folder.Path("archive/")) + " --source Scene --archive");
    EXPECT_EQ(archived.ExitCode, 0) << archived.Output;
    EXPECT_FALSE(std::filesystem::is_empty(Folder.Path("archive")));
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
