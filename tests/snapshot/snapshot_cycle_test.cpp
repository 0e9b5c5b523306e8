/*
 * Drives RunSnapshotCycle with a recording view and a fixture that plays the camera: the context's
 * Grab, GrabAtSize and Archive callbacks read the fixture's SourceFrame, Lost and ArchiveSucceeds,
 * and they count grabs and archive calls. Each test sets channel and general settings, runs one or
 * more cycles with a chosen sender, then checks the output file, the channel's flags and frame,
 * and what the view was told. Channel state carries over from run to run within a test, so
 * sequences of cycles can be checked. Standalone tests cover SaveIsDue, the dark-state hysteresis
 * and the alternative-hours window.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "AlternativeImage.h"
#include "CameraConstants.h"
#include "CapturePlacement.h"
#include "FrameGeometry.h"
#include "FrameHelpers.h"
#include "ImageFiles.h"
#include "SnapshotCycle.h"
#include "TempFolder.h"

namespace {

// Records what the cycle shows.
struct TRecordingView : ISnapshotView {
    // Counters start at zero and texts at "(none)", so a test can tell a call that never came from
    // one that set an empty text.
    int MissingNameReports = 0;
    int WriteErrors = 0;
    int FastUpdateOffRequests = 0;
    std::string FileSize = "(none)";
    std::string Status = "(none)";
    std::string PreviewLabel = "(none)";
    // Optional, so that no call at all differs from a call with false.
    std::optional<bool> QualityEnabled;
    std::optional<bool> ArchiveEnabled;
    std::vector<std::string> AlternativeFailures;

    void ShowAlternativeStatus(const std::string& text) override { Status = text; }
    void SetQualityControlsEnabled(bool enabled) override { QualityEnabled = enabled; }
    void ShowFileSize(const std::string& text) override { FileSize = text; }
    void ShowPreviewLabel(const std::string& text) override { PreviewLabel = text; }
    void SetArchiveButtonEnabled(bool enabled) override { ArchiveEnabled = enabled; }
    void ReportMissingFileName() override { ++MissingNameReports; }
    void ReportWriteError(const std::string&) override { ++WriteErrors; }
    void SwitchFastUpdateOff() override { ++FastUpdateOffRequests; }
    void NoNewFrame() override { ++NoNewFrames; }
    int NoNewFrames = 0;
    void ReportAlternativeFailure(const std::string& reason) override {
        AlternativeFailures.push_back(reason);
    }
    std::vector<std::string> StampProblems;
    void ShowStampProblem(const std::string& reason) override { StampProblems.push_back(reason); }
};

class SnapshotCycleTest : public testing::Test {
  protected:
    // MakeCameraChannel puts the output in the temporary folder, and SetSize with an untouched
    // second channel gives the capture size that the tests read as 352 x 288. A countdown of 5
    // keeps a timed save from being due, and with ShowCapturedImage off the frame stays the
    // processed one.
    SnapshotCycleTest() {
        Channel = MakeCameraChannel(0, Folder.Path());
        TCameraChannel other;
        SetSize(Channel, other);
        Channel.SnapshotCountdown = 5;
        General.ShowCapturedImage = false;
    }

    // Builds a new context for each run, with the clock fixed at Now, an English locale for the
    // preview label, and the source's lost state taken from Lost.
    void Run(TCycleSender sender = TCycleSender::SnapshotButton, int camera = 0) {
        TSnapshotContext context{camera,
                                 Channel,
                                 General,
                                 View,
                                 {},
                                 {},
                                 [this] { return Now; },
                                 &EnglishDateTimeLocale(),
                                 {},
                                 [this] { return Lost; },
                                 {},
                                 {}};
        // Every grab is counted, failed ones too, so a test can check that the cycle tried exactly
        // once.
        context.Grab = [this](TFrameBitmap& frame) {
            ++Grabs;
            if (!SourceFrame) return false;
            frame = *SourceFrame;
            return true;
        };
        // GrabAtSize is set only when SourceReduces, so by default the cycle receives the whole
        // frame through Grab and resizes it itself.
        if (SourceReduces)
            context.GrabAtSize = [this](TFrameBitmap& frame, int width, int height) {
                ++Grabs;
                if (!SourceFrame) return false;
                frame = *SourceFrame;
                // The fake source scales the frame itself, so comparing the two paths shows
                // whether the cycle resizes a second time.
                ImgResize(frame, width, height);
                return true;
            };
        context.Archive = [this](const TFrameBitmap& picture, int prefix) {
            ArchivedPrefixes.push_back(prefix);
            ArchivedPicture = picture;
            // Returning ArchiveSucceeds lets a test make the archive copy fail and watch the cycle
            // retry.
            return ArchiveSucceeds;
        };
        RunSnapshotCycle(context, sender);
    }

    bool OutputWritten() const { return std::filesystem::exists(Channel.OutputFile); }

    TTempFolder Folder;
    TCameraChannel Channel;
    TGeneralSettings General;
    TRecordingView View;
    // 640 x 480 mid-grey, larger than the capture size, so each snapshot is reduced.
    std::optional<TFrameBitmap> SourceFrame = UniformFrame(640, 480, 200, 200, 200);
    // The preview label checked in SnapshotNowRefreshesWithoutWriting is built from this fixed
    // time.
    TLocalTime Now{2026, 12, 15, 12, 0, 0, 0, 2};
    int Grabs = 0;
    bool SourceReduces = false;  // the source brings its frame to the capture size itself
    bool Lost = false;           // what the source says when a grab gives nothing
    std::vector<int> ArchivedPrefixes;
    TFrameBitmap ArchivedPicture;
    bool ArchiveSucceeds = true;
};

// Each row gives countdown, timed flag, click flag, interval, sender and whether a save is due;
// the due rows are a countdown of 0 with the timed flag, a pending click, and the fast update
// timer with interval 0.
TEST(SaveIsDue, OnlyTheThreeReasonsSave) {
    struct Case {
        int Countdown;
        bool Timed;
        bool Click;
        int Interval;
        TCycleSender Sender;
        bool Due;
    } cases[] = {
        {0, true, false, 10, TCycleSender::MainWindow, true},
        {3, true, false, 10, TCycleSender::MainWindow, false},
        {0, false, false, 10, TCycleSender::MainWindow, false},
        {7, false, true, 10, TCycleSender::SnapshotButton, true},
        {7, false, false, 0, TCycleSender::FastUpdateTimer, true},
        {7, false, false, 0, TCycleSender::SnapshotButton, false},
        {7, false, false, 1, TCycleSender::FastUpdateTimer, false},
        {7, false, false, 10, TCycleSender::QualitySlider, false},
    };
    for (const auto& c : cases) {
        TCameraChannel channel;
        channel.SnapshotCountdown = c.Countdown;
        channel.TimedSavePending = c.Timed;
        channel.ClickShotPending = c.Click;
        channel.Interval = c.Interval;
        EXPECT_EQ(SaveIsDue(channel, c.Sender), c.Due)
            << c.Countdown << c.Timed << c.Click << c.Interval;
    }
}

// The snapshot button with nothing pending refreshes the frame at the capture size and enables the
// quality controls, but writes no file and no size line.
TEST_F(SnapshotCycleTest, SnapshotNowRefreshesWithoutWriting) {
    Run(TCycleSender::SnapshotButton);
    EXPECT_FALSE(OutputWritten());
    EXPECT_EQ(Channel.Frame.Width(), 352);
    EXPECT_EQ(Channel.Frame.Height(), 288);
    EXPECT_EQ(View.QualityEnabled, true);
    EXPECT_EQ(View.FileSize, "(none)");
    EXPECT_EQ(View.PreviewLabel, "  12:00:00   15 Dec 2026 ");
}

// A source that brings its frame to the capture size itself gives the
// picture of one that hands over the whole frame: the cycle resizes once.
TEST_F(SnapshotCycleTest, ASourceThatReducesItsFrameGivesTheSamePicture) {
    // 640 x 480, exactly 352 x 288, and 7 x 5 cover reducing, keeping and enlarging the frame.
    for (const TFrameBitmap& grabbed :
         {PatternFrame(640, 480), PatternFrame(352, 288), PatternFrame(7, 5)}) {
        SourceFrame = grabbed;
        SourceReduces = false;
        Run(TCycleSender::SnapshotButton);
        const TFrameBitmap whole = Channel.Frame;
        SourceReduces = true;
        Run(TCycleSender::SnapshotButton);
        EXPECT_TRUE(Channel.Frame == whole) << grabbed.Width() << "x" << grabbed.Height();
    }
    // With no frame and the source active, the cycle grabs once and tells the view there is no new
    // frame.
    SourceFrame.reset();
    Channel.SourceActive = true;
    const int grabs = Grabs;
    Run(TCycleSender::SnapshotButton);
    EXPECT_EQ(Grabs, grabs + 1);
    EXPECT_EQ(View.NoNewFrames, 1);
}

TEST_F(SnapshotCycleTest, ClickWritesAndClearsThePendingFlags) {
    Channel.ClickShotPending = true;
    Channel.TimedSavePending = true;
    Run(TCycleSender::MainWindow);
    ASSERT_TRUE(OutputWritten());
    EXPECT_FALSE(Channel.ClickShotPending);
    EXPECT_FALSE(Channel.TimedSavePending);
    const auto size = std::filesystem::file_size(Channel.OutputFile);
    EXPECT_EQ(View.FileSize, std::to_string(size) + " bytes.");
    // The file is read back through the project's loader and must have the capture width.
    const TPictureLoadResult written = LoadPictureAnyCase(Channel.OutputFile);
    ASSERT_TRUE(written.Ok) << written.Error;
    EXPECT_EQ(written.Picture.Width(), 352);
}

TEST_F(SnapshotCycleTest, QualitySliderRewritesOnlyAJpeg) {
    struct Case {
        const char* Name;
        bool Written;
        std::optional<bool> Quality;
    } cases[] = {
        {"shot.jpg", true, true},          {"shot.png", false, false},
        {"shot.gif", false, false},        {"shot.JPG", false, std::nullopt},
        {"shot.tif", false, std::nullopt},
    };
    // Only lower-case .jpg is rewritten; .png and .gif disable the quality controls without
    // writing, while .JPG and .tif leave the controls untouched, as names without a recognised
    // format.
    for (const auto& c : cases) {
        Channel.OutputFile = Folder.Path(c.Name);
        View.QualityEnabled.reset();
        Run(TCycleSender::QualitySlider);
        EXPECT_EQ(OutputWritten(), c.Written) << c.Name;
        EXPECT_EQ(View.QualityEnabled, c.Quality) << c.Name;
    }
}

TEST_F(SnapshotCycleTest, NameWithoutAFormatWritesNothingAndKeepsTheSavePending) {
    // .JPG, .tif and no extension all count as no format here, so nothing is written and the click
    // stays pending for a later cycle.
    for (const char* name : {"shot.JPG", "shot.tif", "shot"}) {
        Channel.OutputFile = Folder.Path(name);
        Channel.ClickShotPending = true;
        Run(TCycleSender::MainWindow);
        EXPECT_FALSE(OutputWritten()) << name;
        EXPECT_TRUE(Channel.ClickShotPending) << name;
    }
}

TEST_F(SnapshotCycleTest, EmptyFileNameReportsOnEveryRun) {
    Channel.OutputFile.clear();
    Channel.ClickShotPending = true;
    // An empty name is reported on each cycle rather than once, and the cycle stops before the
    // archive button is set.
    Run(TCycleSender::FastUpdateTimer);
    Run(TCycleSender::FastUpdateTimer);
    EXPECT_EQ(View.MissingNameReports, 2);
    EXPECT_FALSE(View.ArchiveEnabled.has_value());
}

TEST_F(SnapshotCycleTest, BitmapWriteErrorIsReportedAndRetried) {
    Channel.OutputFile = Folder.Path("missing-folder/shot.bmp");
    Channel.ClickShotPending = true;
    Run(TCycleSender::MainWindow);
    EXPECT_EQ(View.WriteErrors, 1);
    EXPECT_TRUE(Channel.ClickShotPending);
    EXPECT_FALSE(View.ArchiveEnabled.has_value());  // the rest of the cycle is skipped
    // A JPEG failure is silent.
    Channel.OutputFile = Folder.Path("missing-folder/shot.jpg");
    Run(TCycleSender::MainWindow);
    EXPECT_EQ(View.WriteErrors, 1);
    EXPECT_TRUE(Channel.ClickShotPending);
}

TEST_F(SnapshotCycleTest, BitmapOutputTakesTheChosenDepthOnTheFrameItself) {
    Channel.OutputFile = Folder.Path("shot.bmp");
    // The chosen depth is applied to Channel.Frame itself, not only to the file, and a bitmap
    // disables the quality controls.
    General.BmpPixelFormat = 0;  // "4 bit"
    Channel.ClickShotPending = true;
    Run(TCycleSender::MainWindow);
    EXPECT_EQ(Channel.Frame.PixelFormat(), 4);
    EXPECT_TRUE(OutputWritten());
    EXPECT_EQ(View.QualityEnabled, false);
}

TEST_F(SnapshotCycleTest, ShowCapturedImageShowsTheFileAndTheNextRunGrabsAgain) {
    General.ShowCapturedImage = true;
    Channel.OutputFile = Folder.Path("shot.gif");
    Channel.ClickShotPending = true;
    Run(TCycleSender::MainWindow);
    // After a GIF is written and shown, the frame on show is the reloaded file.
    EXPECT_TRUE(Channel.FrameIsFromFile);
    // No frame from the source now: the reloaded file is not processed again.
    SourceFrame.reset();
    Run(TCycleSender::SnapshotButton);
    // An empty frame shows that the reloaded file is not taken as the next cycle's picture.
    EXPECT_TRUE(Channel.Frame.IsEmpty());
}

TEST_F(SnapshotCycleTest, AReloadedBitmapIsKeptAndSavedAgainWithTheSourceStopped) {
    General.ShowCapturedImage = true;
    Channel.OutputFile = Folder.Path("shot.bmp");
    Channel.ClickShotPending = true;
    Run(TCycleSender::MainWindow);
    ASSERT_TRUE(OutputWritten());
    // A bitmap is kept as the processed frame instead of being reloaded, so the same picture can
    // be saved again with the source stopped.
    EXPECT_FALSE(Channel.FrameIsFromFile);
    const TFrameBitmap shown = Channel.Frame;

    // The source stops; a click on the picture processes and saves the kept picture.
    SourceFrame.reset();
    std::filesystem::remove(Channel.OutputFile);
    Channel.ClickShotPending = true;
    Run(TCycleSender::MainWindow);
    EXPECT_EQ(View.WriteErrors, 0);
    EXPECT_TRUE(OutputWritten());
    EXPECT_FALSE(Channel.ClickShotPending);
    EXPECT_EQ(Channel.Frame.Width(), shown.Width());
    EXPECT_EQ(Channel.Frame.Height(), shown.Height());
}

class AlternativeTest : public SnapshotCycleTest {
  protected:
    AlternativeTest() {
        SourceFrame = UniformFrame(352, 288, 10, 10, 10);  // light level 10 x 352 = 3520
        Channel.UseAlternative = true;
        Channel.AlternativeMode = TAlternativeMode::WhenDark;
        Channel.LightThreshold = 50;  // dark below 5000
        // Archiving the last image on change-over is on, which feeds the Archive callback.
        Channel.ArchiveLastImage = true;
        Channel.AlternativeFile = Folder.Path("night.png");
        // A 40 x 30 blue PNG serves as the alternative, so its bytes can be compared with the
        // output's.
        WriteImageFile(Channel.AlternativeFile, UniformFrame(40, 30, 0, 0, 255), TImageFormat::Png,
                       {});
    }
};

TEST_F(AlternativeTest, ChangeOverArchivesOnceAndWritesTheAlternativeOnce) {
    Channel.ClickShotPending = true;
    Run(TCycleSender::MainWindow);
    ASSERT_TRUE(Channel.AltActive);
    // One archive call, with prefix 1, holding the 352-wide live frame.
    EXPECT_EQ(ArchivedPrefixes, std::vector<int>{1});
    EXPECT_EQ(ArchivedPicture.Width(), 352);
    EXPECT_EQ(ReadBytes(Channel.OutputFile),
              ReadBytes(Channel.AlternativeFile));  // PNG under ".jpg"
    EXPECT_EQ(View.Status, "Alternative Active");
    EXPECT_TRUE(Channel.ClickShotPending);  // the live save waits for the normal path

    std::filesystem::remove(Channel.OutputFile);
    // Two more cycles in the same dark period write nothing and archive nothing more: the
    // alternative is written once per change-over.
    Run(TCycleSender::FastUpdateTimer);
    Run(TCycleSender::MainWindow);
    EXPECT_FALSE(OutputWritten());
    EXPECT_EQ(ArchivedPrefixes.size(), 1u);
    EXPECT_EQ(Channel.Frame.Width(), 352);  // the live frame is on show again

    // By the fixture's rule the level is now 250 x 352 = 88000, far above 5000, so the cycle goes
    // back to live and saves the pending click.
    SourceFrame = UniformFrame(352, 288, 250, 250, 250);
    Run(TCycleSender::MainWindow);
    EXPECT_FALSE(Channel.AltActive);
    EXPECT_EQ(View.Status, "");
    EXPECT_TRUE(OutputWritten());  // the pending click is saved now
    EXPECT_FALSE(Channel.ClickShotPending);
}

TEST_F(AlternativeTest, MissingFileSuspendsSavingWithItsStatus) {
    // A missing alternative keeps AltActive set with its status text, but writes no output and
    // makes no archive copy.
    Channel.AlternativeFile = Folder.Path("absent.png");
    Channel.ClickShotPending = true;
    Run(TCycleSender::MainWindow);
    EXPECT_TRUE(Channel.AltActive);
    EXPECT_EQ(View.Status, "Alternative unavailable");
    EXPECT_FALSE(OutputWritten());
    EXPECT_TRUE(ArchivedPrefixes.empty());
}

TEST_F(AlternativeTest, FailuresAreRetriedOnTheNextCycle) {
    // The first archive fails, so the change-over is not made; the next cycle archives again, two
    // calls in all, and succeeds.
    ArchiveSucceeds = false;
    Run(TCycleSender::MainWindow);
    EXPECT_FALSE(Channel.AltActive);
    EXPECT_FALSE(OutputWritten());
    ArchiveSucceeds = true;
    Run(TCycleSender::MainWindow);
    EXPECT_TRUE(Channel.AltActive);
    EXPECT_EQ(ArchivedPrefixes.size(), 2u);

    // A picture no reader accepts is an error too.
    Channel.AltActive = false;
    Channel.AlternativeFile = Folder.Path("night.tif");
    WriteBytes(Channel.AlternativeFile, {'I', 'I', '*', 0});
    std::filesystem::remove(Channel.OutputFile);
    Run(TCycleSender::MainWindow);
    EXPECT_FALSE(Channel.AltActive);
    EXPECT_FALSE(OutputWritten());
}

// A name that exists but is no regular file is refused with its reason,
// never read (a named pipe would block the cycle for ever, a device would
// stream without end) and never taken for a missing file.
TEST_F(AlternativeTest, SpecialFilesAreRefusedWithTheReason) {
    // A named pipe and a link to /dev/zero; the expected reasons follow from the kind of file each
    // name leads to.
    ASSERT_EQ(mkfifo(Folder.Path("pipe.png").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", Folder.Path("zero.png"));
    const struct {
        std::string Name;
        std::string Reason;
    } cases[] = {{"pipe.png", "is a named pipe"}, {"zero.png", "is a character device"}};
    for (const auto& c : cases) {
        Channel.AlternativeFile = Folder.Path(c.Name);
        Channel.AltActive = false;
        View.AlternativeFailures.clear();
        View.Status = "(none)";
        Run(TCycleSender::MainWindow);
        EXPECT_FALSE(Channel.AltActive) << c.Name;
        EXPECT_FALSE(OutputWritten()) << c.Name;
        // The status stays "(none)": a special file is reported through ReportAlternativeFailure,
        // not as an unavailable alternative.
        EXPECT_EQ(View.Status, "(none)") << c.Name;
        ASSERT_EQ(View.AlternativeFailures.size(), 1u) << c.Name;
        // The reason must follow the quoted path directly.
        EXPECT_NE(View.AlternativeFailures[0].find(Folder.Path(c.Name) + "\" " + c.Reason),
                  std::string::npos)
            << View.AlternativeFailures[0];
    }
}

// Camera index 1 asks the view to switch the fast update off; index 0 does not, and the status
// text stays from the index 0 run.
TEST_F(AlternativeTest, OnlyCameraTwoSwitchesTheFastUpdateOff) {
    General.FastUpdate = true;
    Channel.SourceActive = true;
    Run(TCycleSender::MainWindow, 0);
    EXPECT_EQ(View.FastUpdateOffRequests, 0);
    Run(TCycleSender::MainWindow, 1);
    EXPECT_EQ(View.FastUpdateOffRequests, 1);
    EXPECT_EQ(View.Status, "Alternative Active");  // camera 1's text, written by the first run
}

// A character that no installed font has (U+0378 is unassigned): the stamp
// is drawn all the same, and the view hears why it shows a box; the next
// stamp without it, or none at all, takes the reason away.
TEST_F(SnapshotCycleTest, StampWithoutAFontForACharacterSaysWhy) {
    Channel.StampText = true;
    Channel.OverlayText = "Gate \xcd\xb8";
    Run();
    ASSERT_EQ(View.StampProblems.size(), 1u);
    EXPECT_NE(View.StampProblems[0].find("U+0378"), std::string::npos) << View.StampProblems[0];
    EXPECT_TRUE(HasStampAt(Channel.Frame, Channel.OverlayX, Channel.OverlayY));
    Channel.OverlayText = "Gate";
    Run();
    Channel.StampDateTime = Channel.StampText = false;
    Channel.OverlayText = "Gate \xcd\xb8";
    Run();
    // Three runs, three reports: the reason, then an empty text for the stamp without the
    // character, and an empty text again when no stamp is drawn, though the text still holds the
    // character.
    EXPECT_EQ(View.StampProblems, (std::vector<std::string>{View.StampProblems[0], "", ""}));
}

TEST_F(SnapshotCycleTest, RunningSourceWithoutNewFrameSavesNothingAndKeepsTheOutput) {
    Channel.SourceActive = true;
    Channel.ClickShotPending = true;
    Run(TCycleSender::MainWindow);
    ASSERT_TRUE(OutputWritten());
    const auto written = std::filesystem::last_write_time(Channel.OutputFile);
    const TFrameBitmap shown = Channel.Frame;

    SourceFrame.reset();  // the camera is gone: its last frame is no new snapshot
    Channel.ClickShotPending = true;
    Run(TCycleSender::MainWindow);
    EXPECT_EQ(View.NoNewFrames, 1);
    // The output's write time is unchanged, so nothing was written.
    EXPECT_EQ(std::filesystem::last_write_time(Channel.OutputFile), written);
    EXPECT_TRUE(Channel.Frame == shown) << "the picture on show was processed again";
}

// The alternative picture for a lost camera is chosen on its own, without
// the dark/light/hours rule.
class LostCameraTest : public AlternativeTest {
  protected:
    // The dark/light alternative is off and the live frame is bright, so whether the alternative
    // is used depends on Lost and AlternativeWhenLost alone.
    LostCameraTest() {
        Channel.UseAlternative = false;
        Channel.AlternativeWhenLost = true;
        Channel.SourceActive = true;
        SourceFrame = UniformFrame(352, 288, 200, 200, 200);
    }
};

TEST_F(LostCameraTest, OnlyALostSourceWithTheChoiceGetsTheAlternative) {
    const struct {
        bool WhenLost;
        bool Lost;
        bool Alternative;
    } cases[] = {
        {true, true, true},
        {true, false, false},  // silent, but not for long enough yet
        {false, true, false},  // lost, but the user keeps the last picture
    };
    // Each case first saves a live picture, then runs with no frame and Lost as given; only
    // WhenLost with Lost gives the alternative, otherwise the output keeps the live bytes and the
    // view hears of no new frame.
    for (const auto& c : cases) {
        Channel.AlternativeWhenLost = c.WhenLost;
        Channel.AltActive = false;
        SourceFrame = UniformFrame(352, 288, 200, 200, 200);
        Lost = false;
        Channel.ClickShotPending = true;
        Run(TCycleSender::MainWindow);
        ASSERT_TRUE(OutputWritten());
        const std::vector<uint8_t> live = ReadBytes(Channel.OutputFile);

        SourceFrame.reset();
        Lost = c.Lost;
        View.NoNewFrames = 0;
        Run(TCycleSender::MainWindow);
        EXPECT_EQ(Channel.AltActive, c.Alternative) << c.WhenLost << c.Lost;
        EXPECT_EQ(ReadBytes(Channel.OutputFile),
                  c.Alternative ? ReadBytes(Channel.AlternativeFile) : live)
            << c.WhenLost << c.Lost;
        EXPECT_EQ(View.NoNewFrames, c.Alternative ? 0 : 1) << c.WhenLost << c.Lost;
    }
}

TEST_F(LostCameraTest, AlternativeStandsInOnceUntilTheFirstNewFrame) {
    Channel.ClickShotPending = true;
    Run(TCycleSender::MainWindow);
    const TFrameBitmap lastShown = Channel.Frame;

    SourceFrame.reset();
    Lost = true;
    Run(TCycleSender::MainWindow);
    EXPECT_EQ(ReadBytes(Channel.OutputFile), ReadBytes(Channel.AlternativeFile));
    EXPECT_EQ(View.Status, "Alternative Active");
    ASSERT_EQ(ArchivedPrefixes, std::vector<int>{1});
    EXPECT_TRUE(ArchivedPicture == lastShown) << "the archive copy is not the last picture";
    // FrameIsFromFile shows that the alternative picture is now on show.
    EXPECT_TRUE(Channel.FrameIsFromFile);

    // Written once per lost period, however many cycles it lasts.
    std::filesystem::remove(Channel.OutputFile);
    // With the output removed, two more cycles of the same lost period write nothing and archive
    // nothing more.
    Run(TCycleSender::MainWindow);
    Run(TCycleSender::FastUpdateTimer);
    EXPECT_FALSE(OutputWritten());
    EXPECT_EQ(ArchivedPrefixes.size(), 1u);

    // The first new frame ends it: live pictures are saved again.
    SourceFrame = UniformFrame(352, 288, 250, 250, 250);
    Lost = false;
    Channel.ClickShotPending = true;
    Run(TCycleSender::MainWindow);
    EXPECT_FALSE(Channel.AltActive);
    EXPECT_EQ(View.Status, "");
    EXPECT_TRUE(OutputWritten());
    EXPECT_FALSE(Channel.FrameIsFromFile);
}

// A camera that never sent a frame has no last picture to archive: the
// alternative is written all the same, instead of failing on an empty
// archive copy every cycle.
TEST_F(LostCameraTest, LostBeforeItsFirstFrameWritesTheAlternativeWithoutAnArchiveCopy) {
    // No frame was ever grabbed, so there is no archive call, yet the alternative still reaches
    // the output.
    SourceFrame.reset();
    Lost = true;
    Run(TCycleSender::MainWindow);
    EXPECT_TRUE(Channel.AltActive);
    EXPECT_EQ(ReadBytes(Channel.OutputFile), ReadBytes(Channel.AlternativeFile));
    EXPECT_TRUE(ArchivedPrefixes.empty());
}

// A missing alternative picture is no stand-in: the state says it was not
// written, so nobody reports it as saved.
TEST_F(LostCameraTest, MissingAlternativeIsNotTakenForWritten) {
    Channel.AlternativeFile = Folder.Path("gone.png");
    SourceFrame.reset();
    Lost = true;
    Run(TCycleSender::MainWindow);
    EXPECT_TRUE(Channel.AltActive);
    // AltPictureWritten tells an active alternative apart from one actually written to the output.
    EXPECT_FALSE(Channel.AltPictureWritten);
    EXPECT_EQ(View.Status, "Alternative unavailable");
    EXPECT_FALSE(OutputWritten());
}

// A write that keeps failing is retried every cycle (every frame period with
// the fast update on), but the last live picture is archived once.
TEST_F(LostCameraTest, RetriedWritesArchiveTheLastPictureOnce) {
    Channel.ClickShotPending = true;
    Run(TCycleSender::MainWindow);
    // A damaged PNG makes the alternative write fail on every cycle.
    WriteBytes(Channel.AlternativeFile, std::string_view("\x89PNG damaged"));
    SourceFrame.reset();
    Lost = true;
    // Five fast-update cycles give five reported failures but one archive copy, and AltActive
    // stays off until a write succeeds.
    for (int cycle = 0; cycle < 5; ++cycle) Run(TCycleSender::FastUpdateTimer);
    EXPECT_EQ(ArchivedPrefixes.size(), 1u);
    EXPECT_EQ(View.AlternativeFailures.size(), 5u);
    EXPECT_FALSE(Channel.AltActive);

    // Once the picture is good again it is written, without a second copy;
    // the next period archives anew.
    WriteImageFile(Channel.AlternativeFile, UniformFrame(40, 30, 0, 0, 255), TImageFormat::Png, {});
    // The good picture is written on the next cycle without a second archive copy.
    Run(TCycleSender::FastUpdateTimer);
    EXPECT_TRUE(Channel.AltPictureWritten);
    EXPECT_EQ(ArchivedPrefixes.size(), 1u);
    // One live frame ends the lost period, so the next loss archives again: two copies in all.
    SourceFrame = UniformFrame(352, 288, 200, 200, 200);
    Lost = false;
    Run(TCycleSender::FastUpdateTimer);
    SourceFrame.reset();
    Lost = true;
    Run(TCycleSender::FastUpdateTimer);
    EXPECT_EQ(ArchivedPrefixes.size(), 2u);
}

// With threshold 20 and a second argument of 10 the rows show a band: a light channel turns dark
// below 2000, a dark one stays dark up to 3000 and turns light above it, and 2500 keeps whichever
// state it had.
TEST(DarkState, HysteresisAroundTheThreshold) {
    struct Case {
        bool WasDark;
        int Level;
        bool Dark;
    } cases[] = {
        {false, 1999, true}, {false, 2000, false}, {true, 3000, true},
        {true, 3001, false}, {true, 2500, true},   {false, 2500, false},
    };
    for (const auto& c : cases) {
        TCameraChannel channel;
        channel.LightThreshold = 20;
        channel.IsDark = c.WasDark;
        channel.LightLevel = c.Level;
        UpdateDarkState(channel, 10);
        EXPECT_EQ(channel.IsDark, c.Dark) << c.WasDark << " " << c.Level;
    }
    // A threshold of 0 never makes the channel dark, even at level 0.
    TCameraChannel never;
    never.LightThreshold = 0;
    never.LightLevel = 0;
    UpdateDarkState(never, 10);
    EXPECT_FALSE(never.IsDark);
}

// The window includes From and excludes To, wraps past midnight when From is greater than To, and
// is empty when the two are equal.
TEST(AlternativeHours, WindowStartsAndEndsOnTheFullHour) {
    struct Case {
        int From, To, Hour;
        bool In;
    } cases[] = {
        {22, 7, 21, false}, {22, 7, 22, true}, {22, 7, 6, true},  {22, 7, 7, false},
        {22, 7, 0, true},   {8, 17, 8, true},  {8, 17, 16, true}, {8, 17, 17, false},
        {8, 17, 7, false},  {9, 9, 9, false},  {9, 9, 3, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HourInAlternativeWindow(c.Hour, c.From, c.To), c.In)
            << c.From << "-" << c.To << " at " << c.Hour;
}

// BetweenHours clears IsDark and sets AltHoursActive from the hour; with the alternative off the
// hours flag clears, and WhenLight applies while IsDark stays false.
TEST(AlternativeHours, BetweenHoursClearsDarkAndDecides) {
    TCameraChannel c;
    c.UseAlternative = true;
    c.AlternativeMode = TAlternativeMode::BetweenHours;
    c.IsDark = true;
    UpdateAlternativeHours(c, 23);
    EXPECT_FALSE(c.IsDark);
    EXPECT_TRUE(c.AltHoursActive);
    EXPECT_TRUE(AlternativeApplies(c));
    c.UseAlternative = false;
    UpdateAlternativeHours(c, 23);
    EXPECT_FALSE(c.AltHoursActive);
    EXPECT_FALSE(AlternativeApplies(c));
    c.UseAlternative = true;
    c.AlternativeMode = TAlternativeMode::WhenLight;
    EXPECT_TRUE(AlternativeApplies(c));
}

}  // namespace
