#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QImage>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "FrameHelpers.h"
#include "ImageFiles.h"
#include "NaturalFrame.h"
#include "OneColourPicture.h"
#include "RunTool.h"
#include "SnapProcess.h"
#include "TempFolder.h"
#include "TestCameraServer.h"
#include "TestSecretFile.h"
#include "TestServers.h"

namespace {

int CountLines(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

class FotelloSnapTest : public testing::Test {
protected:
    FotelloSnapTest() {
        // A still picture of one colour: blue 30, green 90, red 150.
        SaveOneColourPicture(Folder.Path("scene.png"), QColor(150, 90, 30));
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
    const TToolRun run = RunSnap("--settings " + settings);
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
    const TToolRun run = RunSnap("--settings " + settings + " --source Pattern --count 3 --every 1");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(CountLines(run.Output), 3) << run.Output;
    const TPictureLoadResult out = LoadPictureAnyCase(Folder.Path("out.jpg"));
    ASSERT_TRUE(out.Ok) << out.Error;
    EXPECT_EQ(out.Picture.Width(), 352);
}

// Each line says what the snapshot did to the file: the alternative picture
// is written once and then stands, and the lines say so.
TEST_F(FotelloSnapTest, EachLineSaysWhetherTheFileWasWritten) {
    const std::string output = Folder.Path("out.jpg");
    SaveOneColourPicture(Folder.Path("closed.png"), QColor(0, 0, 200));
    struct TCase {
        const char* Name;
        std::string Keys;
        std::vector<std::string> Lines;  // what follows the file's name
    };
    const TCase cases[] = {
        {"live", "File=" + output, {" written, ", " written, ", " written, "}},
        {"alternative",
         "File=" + output +
             "\nLowLight=1\nrbLight=1\nLightValue=0\nLightFile=" + Folder.Path("closed.png"),
         {" written, ", " unchanged, light level ", " unchanged, light level "}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::filesystem::remove(output);
        const TToolRun run = RunSnap("--settings " + WriteSettings(c.Keys) +
                                     " --source Scene --count 3 --every 0.1");
        ASSERT_EQ(run.ExitCode, 0) << run.Output;
        std::vector<std::string> lines;
        std::istringstream text(run.Output);
        for (std::string line; std::getline(text, line);) {
            ASSERT_EQ(line.rfind(output, 0), 0u) << line;
            lines.push_back(line.substr(output.size()));
        }
        ASSERT_EQ(lines.size(), c.Lines.size()) << run.Output;
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].rfind(c.Lines[i], 0), 0u) << lines[i];
            // Only a write has a size to tell.
            EXPECT_EQ(lines[i].find(" bytes") != std::string::npos, c.Lines[i] == " written, ")
                << lines[i];
        }
    }
}

TEST_F(FotelloSnapTest, ErrorsGiveAMessageAndAnExitCode) {
    const std::string settings = WriteSettings("File=" + Folder.Path("out.jpg"));
    struct Case { std::string Arguments; int Exit; std::string Message;
    } cases[] = {
        {"--settings " + Folder.Path("absent.ini"), 3, "absent.ini not found"},
        {"--settings " + settings + " --source Nowhere", 4, "unknown source \"Nowhere\""},
        {"--settings " + settings + " --output " + Folder.Path("no/such/folder/out.bmp"), 1,
         "out.bmp"},
        {"--settings " + settings + " --output " + Folder.Path("out.JPG"), 1,
         "out.JPG: the extension selects no format (write it in lower case: .jpg)"},
        {"--settings " + settings + " --output " + Folder.Path("out.jpeg"), 1,
         "out.jpeg: the extension selects no format (use .jpg, .gif, .png, .bmp or .wmf)"},
        {"--settings " + settings + " --source file://" + Folder.Path("missing.png") +
             " --timeout 2",
         5, "delivered no frame within 2 seconds"},
        {"--camera 3", 2, "--camera takes 1 or 2"},
        {"--frobnicate", 2, "unknown option"},
        {"stray", 2, "unexpected argument \"stray\": fotello-snap takes options only"},
        {"timelapse --output x.mp4 stray", 2, "unexpected argument \"stray\""},
        {"--settings " + Folder.Path(), 3, "is a folder, not a settings file"},
        {"timelapse --output x.mp4 --settings " + Folder.Path(), 3,
         "is a folder, not a settings file"},
        {"--settings " + settings + " --source testsrc", 4,
         "\"Scene\", \"Pattern\"; or give a URI"},
        {"--settings " + settings + " --source testsrc", 4, "testsrc:[WxH], file:///path"},
    };
    for (const auto& c : cases) {
        const TToolRun run = RunSnap(c.Arguments);
        EXPECT_EQ(run.ExitCode, c.Exit) << c.Arguments << "\n" << run.Output;
        EXPECT_NE(run.Output.find(c.Message), std::string::npos) << c.Arguments << "\n" << run.Output;
        EXPECT_EQ(CountLines(run.Output), 1) << run.Output;
    }
}

TEST_F(FotelloSnapTest, NetworkFailuresPrintTheirReason) {
    const std::string settings = WriteSettings("File=" + Folder.Path("out.jpg"));
    SaveOneColourPicture(Folder.Path("door.jpg"), QColor(10, 200, 90), 16, 16);
    int closedPort = 0;
    {
        TTestCameraServer gone("mjpeg", Folder.Path("door.jpg"));
        closedPort = gone.Port();
    }
    TTestCameraServer locked("mjpeg", Folder.Path("door.jpg"), "door:opensesame");
    // A long --timeout: a final reason must end the run at once, not at its end.
    struct Case { std::string Source; std::string Message; } cases[] = {
        {"http://127.0.0.1:" + std::to_string(closedPort) + "/video",
         "Cannot connect to http://127.0.0.1:" + std::to_string(closedPort) +
             "/video: connection refused\n"},
        {"http://door:wrong@127.0.0.1:" + std::to_string(locked.Port()) + "/video",
         "http://door:****@127.0.0.1:" + std::to_string(locked.Port()) +
             "/video: authentication failed\n"},
    };
    for (const auto& c : cases) {
        const TToolRun run = RunSnap("--settings " + settings + " --source " + c.Source + " --timeout 600");
        EXPECT_EQ(run.ExitCode, 5) << run.Output;
        EXPECT_EQ(run.Output, "fotello-snap: " + c.Message);
        EXPECT_EQ(run.Output.find("wrong"), std::string::npos) << "password shown";
    }
    const TToolRun good = RunSnap("--settings " + settings + " --source http://door:opensesame@127.0.0.1:" +
                              std::to_string(locked.Port()) + "/video --timeout 60");
    EXPECT_EQ(good.ExitCode, 0) << good.Output;
    EXPECT_EQ(good.Output.find("opensesame"), std::string::npos) << "password shown";
}

// Pictures the readers refuse end the run at once with the reader's reason
// (the generous timeout would otherwise run out first); nothing is written.
TEST_F(FotelloSnapTest, RefusedPicturesFailAtOnceWithTheReason) {
    std::vector<uint8_t> jpeg = EncodeImage(NaturalFrame(160, 120), TImageFormat::Jpeg, {});
    jpeg.resize(jpeg.size() / 2);
    WriteBytes(Folder.Path("cut.jpg"), jpeg);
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
        const TToolRun run =
            RunSnap("--settings " + settings + " --source file://" + Folder.Path(c.Source) + " --timeout 120");
        EXPECT_EQ(run.ExitCode, 5) << c.Source << "\n" << run.Output;
        EXPECT_NE(run.Output.find(c.Reason), std::string::npos) << run.Output;
        EXPECT_EQ(run.Output.find("delivered no frame"), std::string::npos) << run.Output;
        EXPECT_EQ(CountLines(run.Output), 1) << run.Output;
        EXPECT_FALSE(std::filesystem::exists(Folder.Path("out.jpg"))) << c.Source;
    }
    // A missing file may still come: the wait runs out, with the reason.
    const TToolRun missing =
        RunSnap("--settings " + settings + " --source file://" + Folder.Path("missing.png") + " --timeout 1");
    EXPECT_EQ(missing.ExitCode, 5);
    EXPECT_NE(missing.Output.find("delivered no frame within 1 seconds: Cannot open \"" +
                                  Folder.Path("missing.png") + "\": No such file or directory"),
              std::string::npos)
        << missing.Output;
}

// An alternative picture that cannot be written is a failure with its
// reason, never a snapshot reported as written.
TEST_F(FotelloSnapTest, AlternativePictureThatCannotBeWrittenIsAnError) {
    std::filesystem::create_symlink("/dev/zero", Folder.Path("zero.png"));
    SaveOneColourPicture(Folder.Path("night.png"), QColor(0, 0, 90), 8, 8);
    const std::string lightAlways = "File=" + Folder.Path("out.jpg") + "\nLowLight=1\nrbLight=1\nLightValue=0";
    const struct { std::string Keys; std::string Message; } cases[] = {
        {"\nLightFile=" + Folder.Path("zero.png"),
         "alternative picture: \"" + Folder.Path("zero.png") + "\" is a character device"},
        {"\nLightFile=" + Folder.Path("gone.png"),
         "alternative picture \"" + Folder.Path("gone.png") + "\" not found; nothing written"},
        {"\nLightFile=", "no alternative picture is chosen; nothing written"},
        // The last live picture is archived first; a folder that refuses
        // files (even to root) is the reason.
        {"\nLightFile=" + Folder.Path("night.png") + "\n[Fotello]\ncbArchive=1\nArchive=/proc/", "archive: "},
    };
    for (const auto& c : cases) {
        const std::string settings = WriteSettings(lightAlways + c.Keys);
        const TToolRun run = RunSnap("--settings " + settings + " --source Scene");
        EXPECT_EQ(run.ExitCode, 1) << c.Keys << "\n" << run.Output;
        EXPECT_NE(run.Output.find("fotello-snap: " + c.Message), std::string::npos) << run.Output;
        EXPECT_EQ(CountLines(run.Output), 1) << run.Output;
        EXPECT_FALSE(std::filesystem::exists(Folder.Path("out.jpg"))) << c.Keys;
    }
}

TEST_F(FotelloSnapTest, ArchiveThatCannotBeWrittenExitsOne) {
    const auto settingsWithArchive = [this](const std::string& folder) {
        const std::string path = WriteSettings("File=" + Folder.Path("out.jpg"));
        std::ofstream(path, std::ios::app) << "[Fotello]\nArchive=" << folder << "\n";
        return path;
    };
    const TToolRun run = RunSnap("--settings " + settingsWithArchive(Folder.Path("no-such-folder")) +
                             " --source Scene --archive");
    EXPECT_EQ(run.ExitCode, 1) << run.Output;
    EXPECT_NE(run.Output.find("archive folder \"" + Folder.Path("no-such-folder") + "\" not found"),
              std::string::npos)
        << run.Output;

    std::filesystem::create_directory(Folder.Path("archive"));
    const TToolRun archived =
        RunSnap("--settings " + settingsWithArchive(Folder.Path("archive/")) + " --source Scene --archive");
    EXPECT_EQ(archived.ExitCode, 0) << archived.Output;
    EXPECT_FALSE(std::filesystem::is_empty(Folder.Path("archive")));
}

// A settings file edited with Windows tools holds Windows-1252: the stamp
// shows its letters, the same pixels as the same text in UTF-8.
TEST_F(FotelloSnapTest, StampTextInWindows1252DrawsItsLetters) {
    std::vector<std::vector<uint8_t>> pictures;
    for (const std::string text : {"Tor \xC4\xD6\xDC caf\xE9", "Tor \xC3\x84\xC3\x96\xC3\x9C caf\xC3\xA9",
                                   "Tor \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD caf\xEF\xBF\xBD"}) {
        const std::string out = Folder.Path("stamp.bmp");
        const std::string settings =
            WriteSettings("File=" + out + "\nOverlay=0\ncbText=1\nText=" + text);
        const TToolRun run = RunSnap("--settings " + settings + " --source Scene --quiet");
        ASSERT_EQ(run.ExitCode, 0) << run.Output;
        pictures.push_back(ReadBytes(out));
    }
    EXPECT_EQ(pictures[0], pictures[1]);
    EXPECT_NE(pictures[0], pictures[2]);  // not the replacement character
}

// A stamp character that no installed font has (U+0378 is unassigned): the
// picture is written with a box for it, and the reason is printed once for
// a run of snapshots, not at each.
TEST_F(FotelloSnapTest, StampCharacterWithoutAFontIsToldOnce) {
    const std::string out = Folder.Path("stamp.bmp");
    const std::string settings = WriteSettings("File=" + out + "\nOverlay=0\ncbText=1\nText=Gate \xcd\xb8");
    const TToolRun run = RunSnap("--settings " + settings + " --source Pattern --count 3 --every 0.1 --quiet");
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    const std::string reason = "fotello-snap: stamp: no installed font has the characters U+0378;";
    EXPECT_EQ(CountOf(run.Output, reason), 1) << run.Output;
    EXPECT_EQ(CountLines(run.Output), 1) << run.Output;
    const TPictureLoadResult picture = LoadPictureAnyCase(out);
    ASSERT_TRUE(picture.Ok) << picture.Error;
    EXPECT_TRUE(HasStampAt(picture.Picture, 3, 272));
}

// Another name of the output made with a hard link keeps the old picture
// after the first replacement: said once, by the run that met it.
TEST_F(FotelloSnapTest, AHardLinkToTheOutputIsToldOnce) {
    const std::string out = Folder.Path("out.jpg");
    std::ofstream(out) << "old";
    ASSERT_EQ(link(out.c_str(), Folder.Path("gallery.jpg").c_str()), 0);
    const std::string settings = WriteSettings("File=" + out);
    const std::string note = "Its other hard links keep the old picture: link with a symbolic link instead.";
    const TToolRun first = RunSnap("--settings " + settings + " --source Scene --quiet");
    EXPECT_EQ(first.ExitCode, 0) << first.Output;
    EXPECT_EQ(first.Output, "fotello-snap: " + out + ": " + note + "\n");
    const TToolRun second = RunSnap("--settings " + settings + " --source Scene --quiet");
    EXPECT_EQ(second.ExitCode, 0) << second.Output;
    EXPECT_EQ(second.Output, "");
    std::ifstream gallery(Folder.Path("gallery.jpg"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(gallery), {}), "old");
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
            const std::vector<uint8_t> bytes = ReadBytes(path);
            if (bytes.size() < 6) continue;  // not there yet
            const uint32_t declared = static_cast<uint8_t>(bytes[2]) | static_cast<uint8_t>(bytes[3]) << 8 |
                                      static_cast<uint8_t>(bytes[4]) << 16 |
                                      static_cast<uint32_t>(static_cast<uint8_t>(bytes[5])) << 24;
            (declared == bytes.size() ? complete : partial)++;
        }
    });
    const TToolRun run = RunSnap("--settings " + settings + " --source Pattern --count 8 --every 0.1 --quiet");
    done = true;
    reader.join();
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(partial, 0);
    EXPECT_GT(complete, 0);
}

TEST_F(FotelloSnapTest, RunsWithoutDisplayWidgetsOrGStreamerForAStill) {
    const std::string settings = WriteSettings("File=" + Folder.Path("out.bmp") +
                                               "\nOverlay=0\ncbText=1\nText=No display here");
    // GStreamer writes its registry when it starts: none may appear.
    const std::string registry = Folder.Path("gst-registry.bin");
    const TToolRun run = RunSnap("--settings " + settings + " --source Scene --quiet",
                             "-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM GST_REGISTRY=" + registry);
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(run.Output, "");
    EXPECT_FALSE(std::filesystem::exists(registry));
    const TPictureLoadResult out = LoadPictureAnyCase(Folder.Path("out.bmp"));
    ASSERT_TRUE(out.Ok) << out.Error;
    EXPECT_TRUE(HasStampAt(out.Picture, 3, 288 - 16));  // where the capture size puts it

    // The program itself asks for no widgets and no GUI library.
    const TToolRun libraries = RunSnap("", "LD_TRACE_LOADED_OBJECTS=1");
    ASSERT_EQ(libraries.ExitCode, 0) << libraries.Output;
    EXPECT_NE(libraries.Output.find("libQt6Core"), std::string::npos) << libraries.Output;
    EXPECT_EQ(libraries.Output.find("libQt6Widgets"), std::string::npos) << libraries.Output;
    EXPECT_EQ(libraries.Output.find("libQt6Gui"), std::string::npos) << libraries.Output;
}

TEST_F(FotelloSnapTest, EveryIntervalRepeatsUntilSigtermEndsTheRunCleanly) {
    const std::string settings =
        WriteSettings("File=" + Folder.Path("out.bmp") + "\nInterval=1\nOverlay=0");
    TSnapProcess snap(Folder.Path("log.txt"),
                      {"--settings", settings, "--source", "Scene", "--every", "interval"});
    ASSERT_GT(snap.Pid(), 0);
    // Two snapshots show it repeats; then it is stopped as systemd stops it.
    std::string output;
    for (int waited = 0; waited < 1200 && CountLines(output) < 2; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        output = snap.Output();
    }
    const int exitCode = snap.Stop();
    ASSERT_GE(CountLines(output), 2) << output;
    ASSERT_EQ(snap.Signal(), 0) << "ended by signal " << snap.Signal();
    EXPECT_EQ(exitCode, 0);
    EXPECT_NE(output.find("light level"), std::string::npos) << output;
    EXPECT_TRUE(LoadPictureAnyCase(Folder.Path("out.bmp")).Ok);
}

// The camera's server dies mid-run: the output holds the alternative
// picture the user chose for a lost camera, and the run says why.
TEST_F(FotelloSnapTest, LostCameraIsReplacedByItsAlternativePicture) {
    SaveOneColourPicture(Folder.Path("door.jpg"), QColor(10, 200, 90), 16, 16);
    SaveOneColourPicture(Folder.Path("offline.png"), QColor(0, 0, 255), 24, 8);
    const std::vector<uint8_t> alternative = ReadBytes(Folder.Path("offline.png"));
    const std::string output = Folder.Path("out.jpg");
    const std::string settings =
        WriteSettings("File=" + output + "\nWhenLost=1\nLightFile=" + Folder.Path("offline.png"));
    TTestCameraServer server("mjpeg", Folder.Path("door.jpg"));
    const std::string uri = server.Uri();
    TSnapProcess snap(Folder.Path("log.txt"), {"--settings", settings, "--source", uri, "--every", "1"});
    ASSERT_GT(snap.Pid(), 0);
    const bool live = WaitFor([&] { return LoadPictureAnyCase(output).Ok; });
    server.Stop();
    const bool replaced = live && WaitFor([&] { return ReadBytes(output) == alternative; });
    // The cycles after the one that wrote the alternative picture write
    // nothing; each still says why.
    const std::string lost = "fotello-snap: ";
    WaitFor([&] { return CountOf(snap.Output(), lost) >= 3; });
    const int exitCode = snap.Stop();
    const std::string text = snap.Output();
    ASSERT_TRUE(live) << text;
    EXPECT_TRUE(replaced) << text;
    EXPECT_EQ(CountOf(text, "(alternative picture written)"), 1) << text;
    EXPECT_GE(CountOf(text, lost), 3) << text;
    ASSERT_EQ(snap.Signal(), 0) << "ended by signal " << snap.Signal();
    EXPECT_EQ(exitCode, 5) << text;
}

// A service's run goes on through a night without its alternative picture,
// as the window does: each reason is printed once, until it changes, and the
// picture is written as soon as it can be read.
TEST_F(FotelloSnapTest, EveryGoesOnWithoutItsAlternativePictureAndSaysEachReasonOnce) {
    const std::string alternativeFile = Folder.Path("night.png");
    SaveOneColourPicture(Folder.Path("ready.png"), QColor(0, 0, 90), 8, 8);
    const std::vector<uint8_t> alternative = ReadBytes(Folder.Path("ready.png"));
    std::ofstream(Folder.Path("damaged.png")) << "not a picture at all";
    std::filesystem::create_symlink("/dev/zero", alternativeFile);
    const std::string output = Folder.Path("out.jpg");
    const std::string settings = WriteSettings("File=" + output +
                                               "\nLowLight=1\nrbLight=1\nLightValue=0\nLightFile=" +
                                               alternativeFile);
    TSnapProcess snap(Folder.Path("log.txt"),
                      {"--settings", settings, "--source", "Scene", "--every", "1"});
    const std::string reason = "fotello-snap: alternative picture: ";
    // Each reason stays for several cycles before the file changes.
    ASSERT_TRUE(WaitFor([&] { return CountOf(snap.Output(), reason) == 1; })) << snap.Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    std::filesystem::rename(Folder.Path("damaged.png"), alternativeFile);
    ASSERT_TRUE(WaitFor([&] { return CountOf(snap.Output(), reason) == 2; })) << snap.Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    std::filesystem::rename(Folder.Path("ready.png"), alternativeFile);
    EXPECT_TRUE(WaitFor([&] { return ReadBytes(output) == alternative; })) << snap.Output();
    EXPECT_TRUE(WaitFor([&] { return snap.Output().find("(alternative picture)") != std::string::npos; }));
    const int exitCode = snap.Stop();
    const std::string text = snap.Output();
    EXPECT_EQ(CountOf(text, reason), 2) << text;
    EXPECT_EQ(CountOf(text, "is a character device"), 1) << text;
    EXPECT_EQ(exitCode, 1) << text;  // the run had cycles that wrote nothing
}

// A reason that waiting cannot mend ends the run at once, not when the
// --timeout has run out.
TEST_F(FotelloSnapTest, FinalReasonsEndTheRunAtOnce) {
    WriteBytes(Folder.Path("drawing.wmf"), EncodeImage(NaturalFrame(32, 24), TImageFormat::Wmf, {}));
    const std::string settings = WriteSettings("File=" + Folder.Path("out.jpg"));
    std::vector<std::unique_ptr<TTestCameraServer>> servers;
    const std::pair<std::string, std::string> cases[] = {
        {"file://" + Folder.Path("drawing.wmf"), "not a video stream"},
        {"html", "not a video stream"},
        {"garbage", "not a video stream"},
        {"badstatus", "not a video stream"},
        {"hugeheaders", "not a video stream"},
        {"ftp://127.0.0.1/camera", "not a source URI"},
        {"testsrc:1x1", "not a source URI"},
    };
    for (const auto& [source, reason] : cases) {
        std::string uri = source;
        if (source.find(':') == std::string::npos) {
            servers.push_back(std::make_unique<TTestCameraServer>(source));
            ASSERT_NE(servers.back()->Port(), 0) << source;
            uri = servers.back()->Uri();
        }
        const TToolRun run = RunSnap("--settings " + settings + " --source " + uri + " --timeout 30");
        EXPECT_EQ(run.ExitCode, 5) << source << "\n" << run.Output;
        EXPECT_EQ(run.Output, "fotello-snap: " + uri + ": " + reason + "\n") << source;
        EXPECT_FALSE(std::filesystem::exists(Folder.Path("out.jpg"))) << source;
    }
}

TEST_F(FotelloSnapTest, EveryTakesSecondsOrTheSettingsInterval) {
    const struct { std::string Arguments; int Exit; std::string Message; } cases[] = {
        {"--every interval --every", 2, "--every needs a value"},
        {"--every 0", 2, "--every takes a number of seconds above 0 or \"interval\""},
        {"--every intervals", 2, "not \"intervals\""},
    };
    for (const auto& c : cases) {
        const TToolRun run = RunSnap(c.Arguments);
        EXPECT_EQ(run.ExitCode, c.Exit) << c.Arguments << "\n" << run.Output;
        EXPECT_NE(run.Output.find(c.Message), std::string::npos) << c.Arguments << "\n" << run.Output;
    }
}

TEST_F(FotelloSnapTest, ServiceUnitPassesSystemdsOwnCheck) {
    if (!HaveTool("systemd-analyze")) GTEST_SKIP() << "systemd-analyze is not installed";
    const std::vector<uint8_t> bytes = ReadBytes(FOTELLO_BINARY_DIR "/snap/fotello-snap@.service");
    std::string unit(bytes.begin(), bytes.end());
    const std::string run = " --settings /etc/fotello/%i.ini --every interval";
    const size_t start = unit.find("ExecStart=");
    const size_t end = unit.find(run);
    ASSERT_NE(start, std::string::npos) << unit;
    ASSERT_NE(end, std::string::npos) << unit;
    // The unit names the installed program; the check wants one that exists.
    unit.replace(start + 10, end - start - 10, FOTELLO_SNAP_PATH);
    for (const char* line : {"Restart=on-failure", "User=fotello", "KillSignal=SIGTERM"})
        EXPECT_NE(unit.find(std::string("\n") + line + "\n"), std::string::npos) << line;
    const std::string path = Folder.Path("fotello-snap@frontdoor.service");
    std::ofstream(path) << unit;
    const TToolRun check = RunTool("systemd-analyze verify --man=no " + path);
    EXPECT_EQ(check.ExitCode, 0) << check.Output;
    EXPECT_EQ(check.Output.find("fotello"), std::string::npos) << check.Output;
}

TEST_F(FotelloSnapTest, WithoutSettingsOptionReadsTheWindowsFileBesideIt) {
    WriteSettings("File=" + Folder.Path("out.bmp"));  // fotello.ini, as the window names it
    std::filesystem::copy_file(FOTELLO_SNAP_PATH, Folder.Path("fotello-snap"));
    const TToolRun run = RunTool(Folder.Path("fotello-snap") + " --source Scene");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_TRUE(LoadPictureAnyCase(Folder.Path("out.bmp")).Ok) << run.Output;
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
    const TToolRun refused = RunSnap("--settings " + settings + " --source Scene");
    EXPECT_EQ(refused.ExitCode, 6) << refused.Output;
    EXPECT_NE(refused.Output.find("chmod 600"), std::string::npos) << refused.Output;
    EXPECT_EQ(refused.Output.find(target.Secret), std::string::npos) << refused.Output;
    EXPECT_FALSE(std::filesystem::exists(server.RemotePath("cam1.jpg")));

    chmod(secretFile.c_str(), 0600);
    const TToolRun run = RunSnap("--settings " + settings + " --source Scene");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_NE(run.Output.find("Published "), std::string::npos) << run.Output;
    EXPECT_EQ(ReadBytes(server.RemotePath("cam1.jpg")), ReadBytes(Folder.Path("out.jpg")));

    server.Stop();
    const TToolRun failed = RunSnap("--settings " + settings + " --source Scene");
    EXPECT_EQ(failed.ExitCode, 6) << failed.Output;
    EXPECT_NE(failed.Output.find("Publish failed: cannot connect"), std::string::npos) << failed.Output;
    EXPECT_TRUE(std::filesystem::exists(Folder.Path("out.jpg")));
}

// A run that writes another file leaves the live picture on the server
// alone: it publishes only when asked to, or when the file is the camera's own.
TEST_F(FotelloSnapTest, OutputElsewherePublishesOnlyWhenAsked) {
    testservers::TFtpServer server(false);
    server.Start();
    const TPublishTarget target = server.Target("cam1.jpg");
    const std::string secretFile = WriteSecretFile(Folder, "publish.secret", target.Secret);
    const std::string settings = WriteSettings("File=" + Folder.Path("out.jpg"));
    std::ofstream(settings, std::ios::app) << "[Publish]\nPublishTo=" << target.Uri << "\nPublishUser=" << target.User
                                           << "\nPublishSecretFile=" << secretFile << "\n";
    const std::string trial = Folder.Path("trial.jpg");
    struct TCase {
        std::string Arguments;
        std::string Written;
        bool Published;
    } const cases[] = {
        {"--output " + trial, trial, false},
        {"--output " + trial + " --publish", trial, true},
        {"--output " + Folder.Path("./out.jpg"), Folder.Path("out.jpg"), true},
        {"", Folder.Path("out.jpg"), true},
    };
    for (const TCase& c : cases) {
        std::filesystem::remove(server.RemotePath("cam1.jpg"));
        const TToolRun run = RunSnap("--settings " + settings + " --source Scene " + c.Arguments);
        ASSERT_EQ(run.ExitCode, 0) << c.Arguments << "\n" << run.Output;
        EXPECT_TRUE(std::filesystem::exists(c.Written)) << c.Arguments;
        EXPECT_EQ(run.Output.find("Published ") != std::string::npos, c.Published) << c.Arguments << "\n" << run.Output;
        EXPECT_EQ(std::filesystem::exists(server.RemotePath("cam1.jpg")), c.Published) << c.Arguments;
        if (c.Published) {
            EXPECT_EQ(ReadBytes(server.RemotePath("cam1.jpg")), ReadBytes(c.Written)) << c.Arguments;
        }
    }
    const TToolRun help = RunSnap("--help");
    EXPECT_NE(help.Output.find("--publish"), std::string::npos) << help.Output;
}

// Passwords written into every address the settings take never reach the
// output, which the service's journal keeps.
TEST_F(FotelloSnapTest, NoAddressShowsItsPassword) {
    testservers::TFtpServer server(false);
    server.Start();
    TTestCameraServer locked("mjpeg", Folder.Path("scene.png"), "door:opensesame");
    const std::string host = "@127.0.0.1:" + std::to_string(server.Port());
    const std::string camera = "@127.0.0.1:" + std::to_string(locked.Port());
    std::ofstream(Folder.Path("fotello.ini"))
        << "[Camera1]\nFile=" << Folder.Path("out.jpg")
        << "\n[Fotello]\nArchive=" << Folder.Path("")
        << "\n[Publish]\nPublishTo=ftp://camera:Se#cret9" << host << "/cam.jpg\nPublishArchive=1"
        << "\nPublishArchiveTo=ftp://camera:Se?cret9" << host
        << "/archive/\n[Sources]\nScene=file://" << Folder.Path("scene.png")
        << "\nDoor=http://door:Se@cret9" << camera << "/video\n"
        << "Folder=ftp://camera:Se/cret9" << host << "/www/\n";
    const std::string settings = "--settings " + Folder.Path("fotello.ini");
    const TToolRun runs[] = {
        RunSnap(settings + " --source Scene --archive"),
        RunSnap(settings + " --source Door --timeout 60"),
        RunSnap(settings + " --source Folder --timeout 5"),
        RunSnap(settings + " --source http://door:Se#cret9" + camera + "/video --timeout 5"),
    };
    for (const TToolRun& run : runs) {
        EXPECT_NE(run.ExitCode, 0) << run.Output;
        EXPECT_EQ(run.Output.find("cret9"), std::string::npos) << run.Output;
    }
    EXPECT_NE(runs[0].Output.find("ftp://camera:****@127.0.0.1"), std::string::npos)
        << runs[0].Output;
    EXPECT_NE(runs[0].Output.find("holds a password"), std::string::npos) << runs[0].Output;
    server.Stop();
}
