// Time-lapse videos: what the encoder writes, read back by GStreamer's own
// tools, and the dialog reached from the archive viewer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <regex>
#include <set>

#include "ArchiveNames.h"
#include "ArchiveTestSupport.h"
#include "ArchiveViewer.h"
#include "FrameHelpers.h"
#include "ImageFiles.h"
#include "TimeLapseDialog.h"
#include "TimeLapseEncoder.h"
#include "TimeLapseSelection.h"

namespace fs = std::filesystem;

namespace {

// A fixed local time that picture names are counted back from, so every run builds the same names.
TLocalTime Noon() { return {2026, 12, 15, 12, 0, 0, 0, 2}; }

// What GStreamer's discoverer and a demuxing pipeline say about a video.
struct TVideoFacts {
    std::string Discovered;
    double Seconds = -1;
    int Width = 0, Height = 0, Frames = 0;
};

// Seconds stays -1 and the sizes stay 0 when the discoverer output lacks that line; a Duration of
// 0:00:04.958 gives 4.958.
TVideoFacts ReadBack(const std::string& path) {
    TVideoFacts facts;
    facts.Discovered = RunTool("gst-discoverer-1.0 -v '" + path + "'").Output;
    std::smatch m;
    if (std::regex_search(facts.Discovered, m, std::regex(R"(Duration: (\d+):(\d+):([\d.]+))")))
        facts.Seconds = std::stoi(m[1]) * 3600 + std::stoi(m[2]) * 60 + std::stod(m[3]);
    if (std::regex_search(facts.Discovered, m, std::regex(R"(Width: (\d+))")))
        facts.Width = std::stoi(m[1]);
    if (std::regex_search(facts.Discovered, m, std::regex(R"(Height: (\d+))")))
        facts.Height = std::stoi(m[1]);
    // WebM files are demuxed with matroskademux and everything else with qtdemux.
    const std::string demuxer = path.ends_with(".webm") ? "matroskademux" : "qtdemux";
    const std::string chain =
        RunTool("gst-launch-1.0 -v filesrc location='" + path + "' ! " + demuxer +
                " ! fakesink silent=false")
            .Output;
    // With silent=false each buffer reaching fakesink logs a chain message, so counting every
    // occurrence of "chain" counts the demuxed frames.
    for (size_t at = chain.find("chain"); at != std::string::npos; at = chain.find("chain", at + 1))
        ++facts.Frames;
    return facts;
}

// Archive pictures one minute apart, in small sizes so the encoding is quick.
class TimeLapseFolder : public testing::Test {
protected:
    // Picture i is (count - i) minutes before noon, so index 0 is the oldest; its colour (2i, 90,
    // 255 - 2i) stays within a byte for up to 128 pictures.
    std::vector<std::string> MakePictures(int count, int width = 64, int height = 48,
                                          const std::string& prefix = "") {
        std::vector<std::string> paths;
        for (int i = 0; i < count; ++i) {
            TFrameBitmap frame = UniformFrame(width, height, static_cast<uint8_t>(i * 2), 90,
                                              static_cast<uint8_t>(255 - i * 2));
            const std::string path =
                Folder.Path(ArchiveNameBefore(Noon(), (count - i) * 60LL, prefix));
            WriteImageFile(path, frame, TImageFormat::Jpeg, {});
            paths.push_back(path);
        }
        return paths;
    }
    // Lists the names in the folder root so a test can show that no temporary files are left
    // behind.
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(Folder.Root()))
            names.insert(entry.path().filename().string());
        return names;
    }

    TTempFolder Folder;
    // Never set, for jobs that should run to the end.
    std::atomic<bool> NoCancel{false};
};

}  // namespace

TEST_F(TimeLapseFolder, HundredTwentyPicturesMakeAVideoOfTheExpectedFramesSizeAndLength) {
    std::vector<std::string> pictures = MakePictures(120);
    // A damaged picture among them is skipped and counted.
    WriteBytes(pictures[40], "\xFF\xD8\xFF\xE0 not really a JPEG");
    // At 24 frames per second, 119 readable frames last 119 / 24 = 4.958 seconds, reported as 5.0.
    TTimeLapseJob job{pictures, 24, TVideoSize::AsCaptured, TVideoFormat::Mp4H264,
                      Folder.Path("day.mp4")};
    // The progress callback must always see the full total of 120, with done never going back and
    // ending at 120, even though one picture is skipped.
    int lastDone = 0, calls = 0;
    const TTimeLapseResult result = MakeTimeLapse(
        job,
        [&](int done, int total) {
            EXPECT_EQ(total, 120);
            EXPECT_GE(done, lastDone);
            lastDone = done;
            ++calls;
        },
        NoCancel);
    ASSERT_TRUE(result.Ok) << result.Error;
    EXPECT_EQ(result.Frames, 119);
    EXPECT_EQ(result.Skipped, 1);
    EXPECT_EQ(result.FirstSkipped, pictures[40]);
    EXPECT_EQ(lastDone, 120);
    EXPECT_GE(calls, 119);
    EXPECT_EQ(TimeLapseSummary(job, result),
              "Made day.mp4: 119 frames, 5.0 seconds at 24 frames per second; 1 unreadable "
              "picture skipped (" +
                  fs::path(pictures[40]).filename().string() + ")");

    const TVideoFacts facts = ReadBack(job.OutputPath);
    EXPECT_EQ(facts.Frames, 119) << facts.Discovered;
    EXPECT_EQ(facts.Width, 64);
    EXPECT_EQ(facts.Height, 48);
    EXPECT_NEAR(facts.Seconds, 119.0 / 24, 0.05);
    // Plays in browsers: H.264 in 4:2:0 at 8 bits.
    EXPECT_NE(facts.Discovered.find("H.264"), std::string::npos);
    EXPECT_NE(facts.Discovered.find("chroma-format=(string)4:2:0"), std::string::npos);
    EXPECT_NE(facts.Discovered.find("bit-depth-luma=(uint)8"), std::string::npos);
    // Readable as a new file of the user would be (a web server serves it).
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(fs::status(job.OutputPath).permissions(), static_cast<fs::perms>(0666 & ~mask));
    // Nothing but the pictures and the video is left in the folder.
    std::set<std::string> expected;
    for (const std::string& path : pictures) expected.insert(fs::path(path).filename().string());
    expected.insert("day.mp4");
    EXPECT_EQ(Names(), expected);
}

TEST_F(TimeLapseFolder, OtherSizesAreFittedAndWebmCarriesVp9) {
    // Three 30x90 pictures with a Cam2- prefix are mixed in: at 720p every frame is fitted to
    // 1280x720, while AsCaptured keeps 64x48.
    std::vector<std::string> pictures = MakePictures(6, 64, 48);
    const std::vector<std::string> tall = MakePictures(3, 30, 90, "Cam2-");
    pictures.insert(pictures.end(), tall.begin(), tall.end());
    struct TCase {
        TVideoSize Size;
        TVideoFormat Format;
        const char* Name;
        int Width, Height;
        const char* Codec;
    };
    for (const TCase& c : {TCase{TVideoSize::Hd720, TVideoFormat::Mp4H264, "hd.mp4", 1280, 720, "H.264"},
                           TCase{TVideoSize::AsCaptured, TVideoFormat::WebmVp9, "small.webm", 64, 48, "VP9"}}) {
        TTimeLapseJob job{pictures, 10, c.Size, c.Format, Folder.Path(c.Name)};
        // An empty progress callback is accepted.
        const TTimeLapseResult result = MakeTimeLapse(job, {}, NoCancel);
        ASSERT_TRUE(result.Ok) << c.Name << ": " << result.Error;
        EXPECT_EQ(result.Frames, 9);
        const TVideoFacts facts = ReadBack(job.OutputPath);
        EXPECT_EQ(facts.Width, c.Width) << c.Name;
        EXPECT_EQ(facts.Height, c.Height) << c.Name;
        EXPECT_EQ(facts.Frames, 9) << c.Name;
        EXPECT_NE(facts.Discovered.find(c.Codec), std::string::npos) << facts.Discovered;
    }
}

TEST_F(TimeLapseFolder, CancelAndFailuresLeaveNoVideoAndKeepAnEarlierOne) {
    const std::vector<std::string> pictures = MakePictures(20);
    // An earlier video under the output name must survive a cancel and both failures, byte for
    // byte.
    WriteBytes(Folder.Path("day.mp4"), "the earlier video");
    const std::set<std::string> before = Names();

    std::atomic<bool> cancel{false};
    TTimeLapseJob job{pictures, 25, TVideoSize::AsCaptured, TVideoFormat::Mp4H264,
                      Folder.Path("day.mp4")};
    const TTimeLapseResult cancelled =
        MakeTimeLapse(job, [&](int done, int) { cancel = done >= 5; }, cancel);
    EXPECT_TRUE(cancelled.Cancelled);
    EXPECT_FALSE(cancelled.Ok);
    EXPECT_EQ(TimeLapseSummary(job, cancelled), "Cancelled; no video was written.");

    // Neither a missing file nor the earlier video's text can be read as a picture, so no frame
    // can be made, and the error reports the count of 2.
    TTimeLapseJob unreadable{{Folder.Path("missing.jpg"), Folder.Path("day.mp4")}, 25,
                             TVideoSize::AsCaptured, TVideoFormat::Mp4H264, Folder.Path("day.mp4")};
    const TTimeLapseResult none = MakeTimeLapse(unreadable, {}, NoCancel);
    EXPECT_FALSE(none.Ok);
    EXPECT_EQ(none.Error, "none of the 2 pictures could be read");

    TTimeLapseJob nowhere{pictures, 25, TVideoSize::AsCaptured, TVideoFormat::Mp4H264,
                          Folder.Path("no-such-folder/day.mp4")};
    const TTimeLapseResult failed = MakeTimeLapse(nowhere, {}, NoCancel);
    EXPECT_FALSE(failed.Ok);
    EXPECT_NE(failed.Error.find("cannot write in the folder"), std::string::npos) << failed.Error;

    // After all three runs the folder holds the same names as before, so no partial output or
    // temporary file is left.
    EXPECT_EQ(Names(), before);
    EXPECT_EQ(ReadBytes(Folder.Path("day.mp4")).size(), std::string("the earlier video").size());
}

TEST(TimeLapseSelection, CameraAndMomentsChooseThePictures) {
    TTempFolder folder;
    const TLocalTime noon = Noon();
    // Each prefix gets pictures 1, 5 and 30 hours before noon; the 30-hour one falls on the
    // previous day and holiday.jpg has no archive name, so neither is chosen.
    for (const char* prefix : {"", "Cam1-", "Cam2-"})
        for (int hours : {1, 5, 30})
            WriteBytes(folder.Path(ArchiveNameBefore(noon, hours * 3600LL, prefix)), "x");
    WriteBytes(folder.Path("holiday.jpg"), "x");
    // Without a time, false gives the day's start (00:00:00) and true its end (23:59:59).
    const auto from = *ParseLocalTime("2026-12-15", false);
    const auto to = *ParseLocalTime("2026-12-15", true);
    const auto names = [&](int camera) {
        std::vector<std::string> found;
        for (const std::string& path : ArchivePicturesBetween(folder.Path(), camera, from, to, 2026))
            found.push_back(fs::path(path).filename().string());
        return found;
    };
    // Camera 1 takes its own pictures and those without a prefix, oldest first, with the
    // unprefixed name first when two share a time.
    EXPECT_EQ(names(1), (std::vector<std::string>{"26-12-15_070000.jpg", "Cam1-26-12-15_070000.jpg",
                                                  "26-12-15_110000.jpg", "Cam1-26-12-15_110000.jpg"}));
    EXPECT_EQ(names(0).size(), 6u);
    EXPECT_EQ(names(2).front(), "26-12-15_070000.jpg");

    struct TCase {
        const char* Text;
        bool End;
        bool Ok;
        int Hour, Minute, Second;
    };
    // An end time given without seconds is filled to 59; explicit seconds and a T separator are
    // accepted; an impossible day of the month, hour 25, trailing text or words are rejected.
    for (const TCase& c : {TCase{"2026-12-15", false, true, 0, 0, 0},
                           TCase{"2026-12-15", true, true, 23, 59, 59},
                           TCase{"2026-12-15 08:30", true, true, 8, 30, 59},
                           TCase{"2026-12-15T08:30:15", false, true, 8, 30, 15},
                           TCase{"2026-02-30", false, false, 0, 0, 0},
                           TCase{"2026-12-15 25:00", false, false, 0, 0, 0},
                           TCase{"2026-12-15x", false, false, 0, 0, 0},
                           TCase{"2026-12-15 08:30 and more", false, false, 0, 0, 0},
                           TCase{"yesterday", false, false, 0, 0, 0}}) {
        const auto parsed = ParseLocalTime(c.Text, c.End);
        ASSERT_EQ(parsed.has_value(), c.Ok) << c.Text;
        if (!parsed) continue;
        // Compared as seconds of the day: "08:30" as an end gives 8 * 3600 + 30 * 60 + 59 = 30659.
        EXPECT_EQ(parsed->Hour * 3600 + parsed->Minute * 60 + parsed->Second,
                  c.Hour * 3600 + c.Minute * 60 + c.Second)
            << c.Text;
    }
}

namespace {
// Runs Qt events in 20 ms slices until done is true or the limit (five minutes by default) passes,
// and then returns done's final value.
bool SettleUntil(const std::function<bool()>& done, int milliseconds = 300000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}
}  // namespace

TEST_F(TimeLapseFolder, ViewerButtonMakesAVideoOfTheSelectedPicturesAndCancelLeavesNone) {
    const std::vector<std::string> pictures = MakePictures(12);
    // 12 unprefixed pictures plus 300 Cam2- pictures make 312 in the list, enough that a 1080p run
    // cannot finish before Cancel is pressed.
    MakePictures(300, 64, 48, "Cam2-");
    TGeneralSettings settings;
    settings.ArchiveFolder = Folder.Path();
    TArchiveViewer viewer(settings);
    std::vector<std::string> offered;
    std::string status, cancelStatus;
    bool cancelled = false;
    TArchiveViewerHooks hooks;
    hooks.ShowTimeLapse = [&](TTimeLapseDialog& dialog) {
        offered = dialog.ChosenPictures();
        dialog.show();
        EXPECT_TRUE(dialog.rbSelected->isChecked());
        dialog.spFps->setValue(4);
        // Browse: the picker's answer sets the name and the format.
        dialog.SetOutputPicker([&](QWidget*, const QString& suggested) {
            EXPECT_TRUE(suggested.endsWith("timelapse.mp4")) << suggested.toStdString();
            return QString::fromStdString(Folder.Path("picked.webm"));
        });
        dialog.btnBrowse->click();
        EXPECT_EQ(dialog.cboxFormat->currentIndex(), 1);
        dialog.cboxFormat->setCurrentIndex(0);
        EXPECT_EQ(dialog.edOutput->text().toStdString(), Folder.Path("picked.mp4"));
        dialog.btnMake->click();
        EXPECT_TRUE(dialog.Busy());
        EXPECT_EQ(dialog.btnCancel->text(), "Cancel");
        // Encoding is not finished when the click returns, so events must run until Busy clears.
        SettleUntil([&] { return !dialog.Busy(); });
        status = dialog.StatusText().toStdString();

        // Camera 1's pictures: its own and those without a prefix.
        dialog.rbRange->setChecked(true);
        dialog.cboxCamera->setCurrentIndex(1);
        EXPECT_EQ(dialog.ChosenPictures().size(), 12u);
        // All pictures at 1080p, far too many to be done before Cancel.
        dialog.cboxCamera->setCurrentIndex(0);
        dialog.cboxSize->setCurrentIndex(2);
        EXPECT_EQ(dialog.ChosenPictures().size(), 312u);
        dialog.edOutput->setText(QString::fromStdString(Folder.Path("cancelled.mp4")));
        // Cancel is clicked straight after Make, while the job is still busy; once it has
        // finished, the same button closes the dialog.
        dialog.btnMake->click();
        dialog.btnCancel->click();
        SettleUntil([&] { return !dialog.Busy(); });
        cancelStatus = dialog.StatusText().toStdString();
        cancelled = dialog.LastResult().Cancelled;
        dialog.btnCancel->click();  // now it closes
        EXPECT_FALSE(dialog.isVisible());
    };
    viewer.SetHooks(hooks);
    viewer.FormShow();
    QListWidget* list = viewer.FileList();
    ASSERT_EQ(list->count(), 312);
    // Select three pictures, the newest first: the video runs oldest first.
    // Names without a prefix come first in the list.
    for (int row : {9, 2, 5})
        list->selectionModel()->select(list->model()->index(row, 0), QItemSelectionModel::Select);
    // The checks below rely on the hook having run inside this click.
    viewer.findChild<QPushButton*>("btnTimeLapse")->click();

    EXPECT_EQ(offered, (std::vector<std::string>{pictures[2], pictures[5], pictures[9]}));
    // Three frames at 4 frames per second last 0.75 seconds, reported as 0.8.
    EXPECT_EQ(status, "Made picked.mp4: 3 frames, 0.8 seconds at 4 frames per second");
    const TVideoFacts facts = ReadBack(Folder.Path("picked.mp4"));
    EXPECT_EQ(facts.Frames, 3);
    EXPECT_NEAR(facts.Seconds, 0.75, 0.05);
    EXPECT_TRUE(cancelled) << cancelStatus;
    EXPECT_EQ(cancelStatus, "Cancelled; no video was written.");
    EXPECT_FALSE(fs::exists(Folder.Path("cancelled.mp4")));
    // No name beginning with a dot remains, so the encoder leaves no hidden working file in the
    // folder.
    for (const std::string& name : Names()) EXPECT_NE(name.front(), '.') << name;
}
