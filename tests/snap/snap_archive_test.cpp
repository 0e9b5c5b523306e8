// fotello-snap and the archive: the storage budget after archiving, and
// time-lapse videos from the command line.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <QImage>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <set>
#include <thread>

#include "ArchiveNames.h"
#include "DateTimeFormat.h"
#include "OneColourPicture.h"
#include "RunTool.h"
#include "SnapProcess.h"
#include "TempFolder.h"
#include "TemporaryName.h"

namespace fs = std::filesystem;

namespace {

// Runs gst-discoverer-1.0 on the file and reads the first "Duration: H:MM:SS.fraction" it prints
// as seconds; for example 0:00:04.000000000 gives 0*3600 + 0*60 + 4.0 = 4.0. It returns -1 when no
// duration appears, so a missing or unreadable video fails any closeness check against a positive
// length.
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
        SaveOneColourPicture(Folder.Path("scene.png"), QColor(150, 90, 30));
    }
    // Ends in a slash, so archive names are appended directly, as in Archive() + name.
    std::string Archive() const { return Folder.Path("archive/"); }
    std::string WriteSettings(const std::string& fotelloKeys) {
        return WriteSettings(fotelloKeys, Archive());
    }
    // Writes fotello.ini in the test folder, replacing any earlier one, so every call returns the
    // same path. The extra keys land in the [Fotello] section right after Archive=, and camera 1
    // writes its snapshot to out.jpg.
    std::string WriteSettings(const std::string& fotelloKeys, const std::string& archive) {
        const std::string path = Folder.Path("fotello.ini");
        std::ofstream(path) << "[Camera1]\nFile=" << Folder.Path("out.jpg") << "\n[Fotello]\nArchive="
                            << archive << "\n" << fotelloKeys << "\n[Sources]\nScene=file://"
                            << Folder.Path("scene.png") << "\n";
        return path;
    }
    // A small picture of the archive, taken at the name's moment.
    void Picture(const std::string& name) {
        // Only the name matters to the tools. The explicit JPG format is used whatever ending the
        // name has, and the content is a plain 32 x 24 fill.
        QImage picture(32, 24, QImage::Format_RGB888);
        picture.fill(QColor(20, 200, 90));
        picture.save(QString::fromStdString(Archive() + name), "JPG");
    }
    bool Exists(const std::string& name) const { return fs::exists(Archive() + name); }

    TTempFolder Folder;
};

}  // namespace

// With KeepDays=10, only the 40-day-old well-formed name is past the budget. The 2-day-old Cam1-
// copy is young, and holiday.jpg and "x" + old are not archive names, so the budget leaves them
// even though the latter carries an old date. The removed picture is so small that its size prints
// as 0.0 MB.
TEST_F(SnapArchiveTest, ArchivingAppliesTheStorageBudget) {
    const TLocalTime now = SystemLocalTime();
    const std::string old = ArchiveNameDaysBefore(now, 40);
    const std::string young = ArchiveNameDaysBefore(now, 2, "Cam1-");
    for (const std::string& name : {old, young, std::string("holiday.jpg"), "x" + old}) Picture(name);
    const std::string settings = WriteSettings("KeepDaysOn=1\nKeepDays=10");

    const TToolRun run = RunSnap("--settings " + settings + " --source Scene --archive");
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_NE(run.Output.find("Removed 1 picture, 0.0 MB, to keep at most 10 days\n"), std::string::npos)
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

// Settings written by hand for the service name the folder with or without
// its last separator: the copies, the budget and the time-lapse all find the
// same folder.
TEST_F(SnapArchiveTest, AnyWayOfSpellingTheFolderGivesTheSameFiles) {
    const std::string root = Folder.Root().string();
    const TLocalTime now = SystemLocalTime();
    // The last spelling also doubles the separator before the folder name; every spelling must
    // resolve to root/archive.
    for (const std::string& spelling :
         {root + "/archive", root + "/archive/", root + "/archive//", root + "//archive///"}) {
        // Each spelling starts from an emptied archive holding one 40-day-old picture, so
        // afterwards exactly one file, this run's own copy, must be there.
        fs::remove_all(Archive());
        fs::create_directory(Archive());
        const std::string old = ArchiveNameDaysBefore(now, 40);
        Picture(old);
        const std::string settings = WriteSettings("KeepDaysOn=1\nKeepDays=10", spelling);

        const TToolRun run = RunSnap("--settings " + settings + " --source Scene --archive");
        EXPECT_EQ(run.ExitCode, 0) << spelling << "\n" << run.Output;
        EXPECT_FALSE(Exists(old)) << spelling;
        // The old picture is gone, and the only file left is this run's unprefixed copy: a
        // two-digit year, month and day, an underscore and six digits of time.
        std::vector<std::string> copies;
        for (const auto& entry : fs::directory_iterator(Archive()))
            copies.push_back(entry.path().filename().string());
        ASSERT_EQ(copies.size(), 1u) << spelling;
        EXPECT_TRUE(std::regex_match(copies[0], std::regex(R"(\d\d-\d\d-\d\d_\d{6}\.jpg)")))
            << copies[0];
        // Nothing lands beside the folder.
        for (const auto& entry : fs::directory_iterator(Folder.Root()))
            EXPECT_TRUE(entry.is_directory() || entry.path().extension() != ".jpg" ||
                        entry.path().filename() == "out.jpg")
                << spelling << ": " << entry.path();

        // The video is removed after each spelling so the next check cannot pass on a leftover
        // file.
        const std::string video = Folder.Path("spelled.webm");
        const TToolRun timelapse =
            RunSnap("timelapse --folder '" + spelling + "' --output " + video + " --quiet");
        EXPECT_EQ(timelapse.ExitCode, 0) << spelling << "\n" << timelapse.Output;
        EXPECT_TRUE(fs::exists(video)) << spelling;
        fs::remove(video);
    }
}

TEST_F(SnapArchiveTest, TimelapseOfACameraBetweenTwoMoments) {
    // Every 20 minutes over two days, for both prefixes and none.
    const TLocalTime end{2026, 12, 16, 0, 0, 0, 0, 3};
    // Pictures fall every 1200 s (20 minutes) before midnight at the start of 16 December, with i
    // = 1..144 reaching 48 hours back to 14 December 00:00. Unprefixed ones come at every step
    // (144); Cam1- and Cam2- ones come only when i % 3 == 0, hourly (48 each).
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
    // 15 December is i = 1..72, giving 72 unprefixed and 24 Cam1- pictures. --camera 1 takes both
    // kinds and no Cam2-, so 96 frames at 24 per second last 4 seconds.
    EXPECT_NEAR(VideoSeconds(video), 96.0 / 24, 0.05);

    // Not on a terminal: the summary line only. The settings file names the folder.
    const std::string settings = WriteSettings("");
    // 12:00 to 13:59 on 14 December is i = 103..108: six unprefixed pictures plus the 12:00 and
    // 13:00 copies of each camera, 10 frames, which make 5 seconds at 2 per second. Without
    // --camera every prefix is taken.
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
    // script -qec ran the command under a pseudo-terminal, sent its typescript to /dev/null and
    // passed on the command's exit code, so the tool saw a terminal while RunTool still captured
    // what it printed.
    EXPECT_EQ(terminal.ExitCode, 0) << terminal.Output;
    // --camera 2 with no dates takes all 144 unprefixed and 48 Cam2- pictures, 192 in all.
    EXPECT_NE(terminal.Output.find(" of 192 pictures ("), std::string::npos) << terminal.Output;
    EXPECT_NE(terminal.Output.find("Made two.mp4: 192 frames"), std::string::npos);
}

// The single picture is on 15 December 2026, so --from 2027-01-01 leaves nothing to make. The
// expected exit codes are 2 for a refused option or value, 1 when nothing can be made or the
// folder is absent, and 3 when the settings file is absent.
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
             // Month 13, the size word 4k, camera 3 and an unknown option are each refused, and
             // v.avi is refused for its ending.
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
    // No case, not even one with a valid output path, may leave v.mp4 behind.
    EXPECT_FALSE(fs::exists(Folder.Path("v.mp4")));
    EXPECT_NE(RunSnap("timelapse --help").Output.find("Usage: fotello-snap timelapse"),
              std::string::npos);
}

// Archive=/ is written straight into the file, and the run must fail with its reason.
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

namespace {
// A black 1-bit PNG of width x height: a few kB of file for a picture of any
// size, which the readers take (it is within their per-picture limits).
std::vector<uint8_t> BlackPng(uint32_t width, uint32_t height) {
    // Appends one PNG chunk: a 4-byte big-endian data length, the 4-letter type, the data, and a
    // CRC-32 over type and data only. The CRC therefore starts 4 bytes past the chunk's start.
    const auto chunk = [](std::vector<uint8_t>& png, const char* type,
                          const std::vector<uint8_t>& data) {
        const size_t start = png.size();
        for (int shift = 24; shift >= 0; shift -= 8)
            png.push_back(static_cast<uint8_t>(data.size() >> shift));
        png.insert(png.end(), type, type + 4);
        png.insert(png.end(), data.begin(), data.end());
        const uLong crc = crc32(0, png.data() + start + 4, static_cast<uInt>(data.size() + 4));
        for (int shift = 24; shift >= 0; shift -= 8)
            png.push_back(static_cast<uint8_t>(crc >> shift));
    };
    std::vector<uint8_t> header;
    // IHDR data: width and height as 4-byte big-endian numbers, then bit depth 1, colour type 0
    // (grey), and compression, filter and interlace methods 0.
    for (uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            header.push_back(static_cast<uint8_t>(v >> shift));
    header.insert(header.end(), {1, 0, 0, 0, 0});  // 1-bit grey
    // Each scanline is one filter byte (0, none) plus (width + 7) / 8 bytes of 8 pixels each, all
    // zero, so every pixel is black. For 30000 x 3333 that is 3751 x 3333 bytes, about 12.5 MB of
    // zeros, which compress to a few kB.
    const std::vector<uint8_t> rows(static_cast<size_t>((width + 7) / 8 + 1) * height);
    // compressBound gives the worst-case size; compress2 then writes the real size into
    // packedSize, which the resize keeps.
    uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
    std::vector<uint8_t> packed(packedSize);
    compress2(packed.data(), &packedSize, rows.data(), static_cast<uLong>(rows.size()), 9);
    packed.resize(packedSize);
    // The fixed 8-byte PNG signature, followed by the header, image data and end chunks in the
    // order PNG requires.
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", packed);
    chunk(png, "IEND", {});
    return png;
}

// Hung is set only when the deadline killed the run. ExitCode stays -1 unless the process exited
// normally, which a SIGKILL prevents.
struct TBoundedRun {
    int ExitCode = -1;
    bool Hung = false;
    double PeakMegabytes = 0;  // the program's largest resident size
    std::string Output;
};

// Runs a shell command, killed if it is still running after `seconds`.
TBoundedRun RunBounded(const std::string& command, const std::string& outputFile, int seconds) {
    TBoundedRun run;
    // The child runs /bin/sh -c "exec command >file 2>&1", so the shell replaces itself with the
    // command, and the process waited for and measured is the command itself. _exit(127) ends the
    // child if execl fails.
    const pid_t child = fork();
    if (child == 0) {
        const std::string line = "exec " + command + " >" + outputFile + " 2>&1";
        execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    rusage usage{};
    // Polls every 50 ms without blocking. Past the deadline the child is killed and then reaped
    // with a blocking wait4, which also fills usage.
    while (wait4(child, &status, WNOHANG, &usage) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            run.Hung = true;
            kill(child, SIGKILL);
            wait4(child, &status, 0, &usage);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives megabytes.
    run.PeakMegabytes = usage.ru_maxrss / 1024.0;
    // The output file is read only after the child has ended.
    std::ifstream in(outputFile);
    run.Output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return run;
}

// What GStreamer's discoverer says the video's width and height are.
std::pair<int, int> VideoSize(const std::string& path) {
    // The verbose report lists the stream's Width: and Height:. The first of each is taken, and
    // {0, 0} comes back when either is missing.
    const std::string facts = RunTool("gst-discoverer-1.0 -v '" + path + "'").Output;
    std::smatch width, height;
    if (!std::regex_search(facts, width, std::regex(R"(Width: (\d+))")) ||
        !std::regex_search(facts, height, std::regex(R"(Height: (\d+))")))
        return {0, 0};
    return {std::stoi(width[1]), std::stoi(height[1])};
}

// The names in a folder that are not `except`.
std::vector<std::string> OtherNames(const std::string& folder,
                                    const std::set<std::string>& except) {
    // Directory order is unspecified; the callers compare the result with an empty list, where
    // order does not matter.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (!except.contains(entry.path().filename().string()))
            names.push_back(entry.path().filename().string());
    return names;
}
}  // namespace

// Pictures of 30000 x 3333 that cost a few kB each but 300 MB decoded: the
// video is fitted into 3840 x 2160 and the run stays within 400 MB.
TEST_F(SnapArchiveTest, TimelapseOfHugePicturesHasBoundedMemory) {
    const std::vector<uint8_t> png = BlackPng(30000, 3333);
    // The whole file stays under 20 kB, so what the run must bound is the decoded picture, not the
    // file.
    ASSERT_LT(png.size(), 20'000u);
    const TLocalTime end{2026, 12, 16, 0, 0, 0, 0, 3};
    // Four copies of the picture, one minute apart, go into the archive with a .png ending.
    for (int i = 1; i <= 4; ++i)
        std::ofstream(Archive() + ArchiveNameBefore(end, i * 60LL, "", ".png"), std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()),
                   static_cast<std::streamsize>(png.size()));
    const std::string video = Folder.Path("wide.mp4");
    // The run gets 600 seconds before it counts as hung.
    const TBoundedRun run = RunBounded(std::string(FOTELLO_SNAP_PATH) + " timelapse --folder " +
                                           Archive() + " --quiet --output " + video,
                                       Folder.Path("run.txt"), 600);
    EXPECT_FALSE(run.Hung);
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer's shadow memory and freed-memory quarantine come on top.
    constexpr double kPeakMegabytes = 800;
#else
    constexpr double kPeakMegabytes = 400;
#endif
    EXPECT_LT(run.PeakMegabytes, kPeakMegabytes) << "MB at the peak";
    const auto [width, height] = VideoSize(video);
    // The width decides the fit: 30000 / 3840 = 7.8 is a larger shrink than 3333 / 2160 = 1.5, so
    // the width becomes 3840 and the height shrinks by the same factor.
    EXPECT_EQ(width, 3840);
    EXPECT_EQ(height, 428);  // 3840 x 3333 / 30000, even
}

// Every error of the encoding pipeline ends the run with its reason: a
// missing TMPDIR is not needed at all, and a muxer whose writes fail (the
// file size limit stands for a full disk) stops the run. Temporaries of a
// killed run are removed at the next start.
TEST_F(SnapArchiveTest, TimelapseNeverHangs) {
    const TLocalTime end{2026, 12, 16, 0, 0, 0, 0, 3};
    // The fixed seed 7 gives the same noise each time. Noise compresses poorly, so each frame adds
    // much to the video, which then outgrows the file size limit of the last run.
    std::mt19937 random(7);
    for (int i = 1; i <= 30; ++i) {
        QImage noise(320, 240, QImage::Format_RGB888);
        for (int y = 0; y < noise.height(); ++y)
            for (int x = 0; x < noise.width() * 3; ++x)
                noise.scanLine(y)[x] = static_cast<uchar>(random());
        noise.save(QString::fromStdString(Archive() + ArchiveNameBefore(end, i * 60LL)), "JPG", 95);
    }
    const std::string snap =
        std::string(FOTELLO_SNAP_PATH) + " timelapse --folder " + Archive() + " --quiet --output ";
    fs::create_directory(Folder.Path("videos"));
    fs::create_directory(Folder.Path("tmp"));
    const std::string video = Folder.Path("videos/day.mp4");
    // The template's last six characters, replaced with "killed", give a name in the form of this
    // video's temporaries. The file is backdated five minutes, and the check after the first run
    // expects it gone.
    std::string stale = TemporaryTemplateFor(video);
    stale.replace(stale.size() - 6, 6, "killed");
    std::ofstream(stale) << "left by a killed run";
    fs::last_write_time(stale, fs::file_time_type::clock::now() - std::chrono::minutes(5));

    // TMPDIR names a folder that does not exist, and the run must still succeed.
    const TBoundedRun noTmp = RunBounded(
        "env TMPDIR=" + Folder.Path("missing") + " " + snap + video, Folder.Path("run1.txt"), 300);
    EXPECT_FALSE(noTmp.Hung);
    EXPECT_EQ(noTmp.ExitCode, 0) << noTmp.Output;
    // Only day.mp4 may remain in videos: the stale temporary and this run's own are both gone.
    EXPECT_EQ(OtherNames(Folder.Path("videos"), {"day.mp4"}), std::vector<std::string>{});
    // With TMPDIR pointing at an empty folder, the run must leave that folder empty.
    const TBoundedRun ownTmp = RunBounded("env TMPDIR=" + Folder.Path("tmp") + " " + snap + video,
                                          Folder.Path("run2.txt"), 300);
    EXPECT_EQ(ownTmp.ExitCode, 0) << ownTmp.Output;
    EXPECT_TRUE(fs::is_empty(Folder.Path("tmp"))) << "the muxer wrote into TMPDIR";

    const std::string full = Folder.Path("videos/full.mp4");
    // ulimit -f caps the file size, and trap '' XFSZ ignores SIGXFSZ, which stays ignored through
    // exec. Writes past the cap therefore fail with an error instead of killing the process, and
    // the run must end by itself with exit code 1 and its reason.
    const TBoundedRun failing =
        RunBounded("sh -c \"ulimit -f 64; trap '' XFSZ; exec " + snap + full + "\"",
                   Folder.Path("run3.txt"), 300);
    EXPECT_FALSE(failing.Hung) << "the run hung when its writes failed";
    EXPECT_EQ(failing.ExitCode, 1) << failing.Output;
    EXPECT_NE(failing.Output.find("No video made: "), std::string::npos) << failing.Output;
    // Neither full.mp4 nor any temporary may remain after the failure.
    EXPECT_EQ(OtherNames(Folder.Path("videos"), {"day.mp4"}), std::vector<std::string>{});
}
