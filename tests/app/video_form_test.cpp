/*
 * Drives the main window through its fixture the way a user and its timer would. Start builds the
 * form over fake sources kept in Slots. ChooseDevice and DeviceMenuItemClick pick or stop a
 * device, and button clicks, CaptureTimedOut ticks and Release stand in for user actions and timer
 * events. The tests then read labels, menus and channel fields, or the files left in the temporary
 * Folder: the settings file, the help page and each channel's output. Many tests remove the output
 * file before a tick and then ask Written, so a true answer pins down the tick that wrote.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMenuBar>
#include <filesystem>
#include <fstream>

#include "ArchiveGroup.h"
#include "BmpWriter.h"
#include "DeviceMenuModel.h"
#include "FakeVideoSource.h"
#include "FrameHelpers.h"
#include "ImageFiles.h"
#include "NaturalFrame.h"
#include "RunTool.h"
#include "SettingsTestFiles.h"
#include "TempFolder.h"
#include "VideoForm.h"
#include "VideoFormFixture.h"

namespace {

// With no settings file, both channels get untitled output names (the second one numbered), only
// the first device menu shows, and capture stays off until a device is chosen.
TEST_F(VideoFormTest, FirstStartShowsOneCameraAndWritesTheHelpFile) {
    Start();
    EXPECT_EQ(Form->windowTitle(), "Fotello v 4.7a");
    EXPECT_EQ(Form->DeviceMenu(0)->title(), "&Camera");
    EXPECT_FALSE(Form->DeviceMenu(1)->menuAction()->isVisible());
    EXPECT_TRUE(std::filesystem::exists(Folder.Path("fotello.html")));
    EXPECT_EQ(Form->Channel(0).OutputFile, Folder.Path("untitled.jpg"));
    EXPECT_EQ(Form->Channel(1).OutputFile, Folder.Path("untitled1.jpg"));
    EXPECT_FALSE(Form->Panel(0).Snapshot->btnCapture->isEnabled());
    EXPECT_EQ(Form->Panel(0).SourceLabel->text(), "Select a video source");
    EXPECT_EQ(Slots[0]->Opens, 0);  // two devices and no automatic choice
}

// A first start and close write the caption editor's style with black text.
TEST_F(VideoFormTest, AFreshStartWritesTheCaptionStyleDefaults) {
    Start();
    ASSERT_TRUE(Form->close());
    const std::string saved = ReadWholeFile(Folder.Path("fotello.ini"));
    // The header plus its newline is 11 characters, so searching for a newline from archiver + 12
    // finds the end of the second line. The substring is therefore the header and exactly one key,
    // which pins Colour as the section's first entry.
    const size_t archiver = saved.find("[Archiver]\n");
    ASSERT_NE(archiver, std::string::npos) << saved;
    EXPECT_EQ(saved.substr(archiver, saved.find('\n', archiver + 12) - archiver + 1),
              "[Archiver]\nColour=clBlack\n");
    // The search starts at the section header, so BackCol may stand anywhere after it.
    EXPECT_NE(saved.find("\nBackCol=clWhite\n", archiver), std::string::npos) << saved;
}

TEST_F(VideoFormTest, OneDeviceIsOpenedAtStart) {
    // With a single device the window opens it straight away, so Capture is enabled and the
    // countdown shows ten seconds, though no capture is running yet.
    Start(1);
    EXPECT_EQ(Slots[0]->Opens, 1);
    EXPECT_TRUE(Form->Panel(0).Snapshot->btnCapture->isEnabled());
    EXPECT_EQ(Form->Panel(0).SourceLabel->text(), "Time to next snapshot:");
    EXPECT_EQ(Form->Panel(0).CountdownLabel->text(), "10 seconds.");
    EXPECT_FALSE(Form->Camera(0).CaptureRunning());
}

TEST_F(VideoFormTest, DeviceMenusKeepTheCamerasApart) {
    Start();
    ChooseDevice(0, 0);
    ChooseDevice(1, 1);
    const QList<QAction*> camera1 = Form->DeviceMenu(0)->actions();
    const QList<QAction*> camera2 = Form->DeviceMenu(1)->actions();
    ASSERT_EQ(camera1.size(), 5);  // two devices, "Network camera...", separator, "Stop"
    // Each menu checks its own device and disables the one the other camera holds: device 1 in
    // camera 1's menu, device 0 in camera 2's.
    EXPECT_TRUE(camera1[0]->isChecked());
    EXPECT_FALSE(camera1[1]->isEnabled());
    EXPECT_FALSE(camera2[0]->isEnabled());
    EXPECT_EQ(camera1[2]->text(), "Network camera...");
    EXPECT_FALSE(camera1[2]->isCheckable());
    EXPECT_EQ(camera1[4]->text(), "Stop");
    EXPECT_EQ(Form->Panel(1).TitleBar->text(), "Camera device 1");
    Form->DeviceMenuItemClick(21);  // camera 2 "Stop"
    // Stopping camera 2 frees device 1 in camera 1's menu, disables camera 2's Capture and gives
    // its title bar the plain camera name back.
    EXPECT_TRUE(Form->DeviceMenu(0)->actions()[1]->isEnabled());
    EXPECT_FALSE(Form->Panel(1).Snapshot->btnCapture->isEnabled());
    EXPECT_EQ(Form->Panel(1).TitleBar->text(), "Camera 2");
}

TEST_F(VideoFormTest, TimedCaptureWritesAtTheEleventhTickThenEveryTenth) {
    Start();
    ChooseDevice(0, 0);
    Form->Panel(0).Snapshot->btnCapture->click();
    EXPECT_EQ(Form->windowTitle(), "Fotello v 4.7a [Running]");
    EXPECT_EQ(Form->Panel(0).Snapshot->btnCapture->text(), "Stop Capture");
    EXPECT_FALSE(Form->Panel(0).Configure->edFileName->isEnabled());
    std::vector<int> writes;
    // Each pass removes the output and fires one tick. With a ten-second countdown the first save
    // lands on tick 11 and the next one ten ticks later on tick 21, which leaves 9 seconds
    // showing.
    for (int tick = 1; tick <= 21; ++tick) {
        std::filesystem::remove(Form->Channel(0).OutputFile);
        Form->Camera(0).CaptureTimedOut();
        if (Written(0)) writes.push_back(tick);
    }
    EXPECT_EQ(writes, (std::vector<int>{11, 21}));
    EXPECT_EQ(Form->Panel(0).Snapshot->CountdownPanel->text(), "9 sec.");

    // Stop and start again: the countdown goes on.
    Form->Camera(0).CaptureTimedOut();
    Form->Panel(0).Snapshot->btnCapture->click();
    EXPECT_EQ(Form->windowTitle(), "Fotello v 4.7a");
    EXPECT_EQ(Form->Channel(0).SnapshotCountdown, 8);
    Form->Panel(0).Snapshot->btnCapture->click();
    EXPECT_EQ(Form->Channel(0).SnapshotCountdown, 8);
}

TEST_F(VideoFormTest, SourceWithoutFramesSaysWhyAndTimedCaptureWritesNothing) {
    Start();
    ChooseDevice(0, 0);
    TCameraPanel& panel = Form->Panel(0);
    // Clearing the frame and setting a problem text stands for an outage. The reason goes to its
    // own red label, while the source label keeps the countdown caption.
    Slots[0]->Frame.reset();
    Slots[0]->SetProblem("Cannot connect to Front door: connection refused — retrying");
    EXPECT_EQ(panel.ProblemLabel->text(),
              "Cannot connect to Front door: connection refused — retrying");
    EXPECT_TRUE(panel.ProblemLabel->styleSheet().contains("red"));
    EXPECT_EQ(panel.SourceLabel->text(), "Time to next snapshot:");
    panel.Snapshot->btnCapture->click();
    // Tick 11 reaches the first save, which finds no frame, so nothing is written and the
    // countdown line says why.
    for (int tick = 1; tick <= 11; ++tick) Form->Camera(0).CaptureTimedOut();
    EXPECT_FALSE(Written(0));
    EXPECT_EQ(panel.Snapshot->CountdownPanel->text(), "no picture");

    // Frames come back: the reason goes and the next save writes.
    Slots[0]->Frame = UniformFrame(640, 480, 90, 120, 200);
    Slots[0]->SetProblem("");
    EXPECT_EQ(panel.SourceLabel->text(), "Time to next snapshot:");
    EXPECT_TRUE(panel.ProblemLabel->isHidden());
    // Ten more ticks reach the next save, which now has a frame again.
    for (int tick = 1; tick <= 10; ++tick) Form->Camera(0).CaptureTimedOut();
    EXPECT_TRUE(Written(0));
    EXPECT_NE(panel.Snapshot->CountdownPanel->text(), "no picture");
}

// However capture and the source stop and start, the countdown keeps its
// caption, and a source's problem stands on a line of its own, never where
// it would read as a retry countdown.
TEST_F(VideoFormTest, TheCountdownKeepsItsCaptionAndTheReasonStandsApart) {
    Start(1);
    TCameraPanel& panel = Form->Panel(0);
    // Each call fires one tick and then checks that the caption is visible and the countdown is
    // filled; step names the stage in any failure message.
    const auto captioned = [&](const char* step) {
        Form->Camera(0).CaptureTimedOut();
        EXPECT_FALSE(panel.SourceLabel->isHidden()) << step;
        EXPECT_EQ(panel.SourceLabel->text(), "Time to next snapshot:") << step;
        EXPECT_FALSE(panel.CountdownLabel->text().isEmpty()) << step;
    };
    panel.Snapshot->btnCapture->click();
    captioned("first start");
    panel.Snapshot->btnCapture->click();
    panel.Snapshot->btnCapture->click();
    captioned("stopped and started again");
    // Stopping through the menu and choosing the device again must bring the caption back before
    // capture restarts.
    Form->DeviceMenuItemClick(StopMenuTag(0));
    ChooseDevice(0, 0);
    EXPECT_FALSE(panel.SourceLabel->isHidden());
    panel.Snapshot->btnCapture->click();
    captioned("source stopped and chosen again");

    const QString reason = "Cannot connect to Front door: connection refused — retrying";
    Slots[0]->Frame.reset();
    Slots[0]->SetProblem(reason.toStdString());
    captioned("during an outage");
    EXPECT_FALSE(panel.ProblemLabel->isHidden());
    EXPECT_EQ(panel.ProblemLabel->text(), reason);
    // The countdown must not carry the reason's wording, so a retry message can never read as the
    // countdown.
    EXPECT_EQ(panel.CountdownLabel->text().indexOf("retrying"), -1);
    Slots[0]->SetProblem("");
    EXPECT_TRUE(panel.ProblemLabel->isHidden());
}

// The user ticks "when the camera is lost" on the Configure page; the lost
// camera's output then holds the alternative picture until frames return.
TEST_F(VideoFormTest, LostCameraWritesTheAlternativeWhereTheUserChoseIt) {
    const std::string alternative = Folder.Path("offline.png");
    WriteImageFile(alternative, UniformFrame(40, 30, 0, 0, 255), TImageFormat::Png, {});
    Start();
    ChooseDevice(0, 0);
    TCameraPanel& panel = Form->Panel(0);
    panel.Configure->edLightFile->setText(QString::fromStdString(alternative));
    // Ticking the box with a file already named sets AlternativeWhenLost, but UseAlternative stays
    // off; the picture is only substituted once the camera is lost.
    panel.Configure->cbLost->click();
    ASSERT_TRUE(Form->Channel(0).AlternativeWhenLost);
    EXPECT_FALSE(Form->Channel(0).UseAlternative);
    panel.Snapshot->btnCapture->click();
    for (int tick = 1; tick <= 11; ++tick) Form->Camera(0).CaptureTimedOut();
    ASSERT_TRUE(Written(0));
    // live keeps the bytes of the first real save for comparison after the outage.
    const std::vector<uint8_t> live = ReadBytes(Form->Channel(0).OutputFile);

    Slots[0]->Frame.reset();
    Slots[0]->Lost = true;
    Slots[0]->SetProblem("Cannot connect to Front door: connection refused — retrying");
    // Ten ticks after the save on tick 11 reach the next save. With the camera lost and the box
    // ticked, that save copies the alternative file byte for byte.
    for (int tick = 1; tick <= 10; ++tick) Form->Camera(0).CaptureTimedOut();
    EXPECT_EQ(ReadBytes(Form->Channel(0).OutputFile), ReadBytes(alternative));
    EXPECT_EQ(panel.Snapshot->CountdownPanel->text(), "camera lost");
    EXPECT_EQ(panel.Configure->AlternativeStatus->text(), "Alternative Active");
    EXPECT_EQ(panel.ProblemLabel->text(), "Cannot connect to Front door: connection refused — retrying");

    // Frames come back: the next save is a live picture again.
    Slots[0]->Frame = UniformFrame(640, 480, 90, 120, 200);
    Slots[0]->Lost = false;
    Slots[0]->SetProblem("");
    for (int tick = 1; tick <= 10; ++tick) Form->Camera(0).CaptureTimedOut();
    // Expects the restored frame to give exactly the bytes of the first save, and the status text
    // to be cleared.
    EXPECT_EQ(ReadBytes(Form->Channel(0).OutputFile), live);
    EXPECT_EQ(panel.Configure->AlternativeStatus->text(), "");

    // Unticked, a lost camera leaves the last real picture in place.
    panel.Configure->cbLost->click();
    EXPECT_FALSE(Form->Channel(0).AlternativeWhenLost);
    Slots[0]->Frame.reset();
    Slots[0]->Lost = true;
    for (int tick = 1; tick <= 10; ++tick) Form->Camera(0).CaptureTimedOut();
    EXPECT_EQ(ReadBytes(Form->Channel(0).OutputFile), live);
    EXPECT_EQ(panel.Snapshot->CountdownPanel->text(), "no picture");
}

// With the alternative picture gone while the program runs, the countdown
// line must not claim it was saved.
TEST_F(VideoFormTest, LostCameraWithoutItsAlternativeSaysNothingWasSaved) {
    Start();
    ChooseDevice(0, 0);
    TCameraPanel& panel = Form->Panel(0);
    const std::string alternative = Folder.Path("gone.png");
    WriteImageFile(alternative, UniformFrame(40, 30, 0, 0, 255), TImageFormat::Png, {});
    panel.Configure->edLightFile->setText(QString::fromStdString(alternative));
    panel.Configure->cbLost->click();
    ASSERT_TRUE(Form->Channel(0).AlternativeWhenLost);
    // The file is removed only after the box was ticked, so the tick itself succeeds and the
    // missing picture shows up at save time.
    std::filesystem::remove(alternative);
    panel.Snapshot->btnCapture->click();
    Slots[0]->Frame.reset();
    Slots[0]->Lost = true;
    for (int tick = 1; tick <= 11; ++tick) Form->Camera(0).CaptureTimedOut();
    EXPECT_FALSE(Written(0));
    EXPECT_EQ(panel.Configure->AlternativeStatus->text(), "Alternative unavailable");
    EXPECT_EQ(panel.Snapshot->CountdownPanel->text(), "no picture");
}

// A saved choice whose alternative picture has gone is switched off at
// start, like "Use alternative image when it's...".
TEST_F(VideoFormTest, LostCameraChoiceWithoutItsPictureIsClearedAtStart) {
    // The stored section sets both the lost-camera and low-light choices on a picture that does
    // not exist; Start must turn off the checkbox, AlternativeWhenLost and UseAlternative.
    std::ofstream(Folder.Path("fotello.ini"))
        << "[Camera1]\nWhenLost=1\nLowLight=1\nLightFile=" << Folder.Path("gone.png") << "\n";
    Start();
    EXPECT_FALSE(Form->Panel(0).Configure->cbLost->isChecked());
    EXPECT_FALSE(Form->Channel(0).AlternativeWhenLost);
    EXPECT_FALSE(Form->Channel(0).UseAlternative);
}

TEST_F(VideoFormTest, StopDeletesTheOutputWhenAsked) {
    Start();
    ChooseDevice(0, 0);
    Form->Panel(0).Configure->cbDeleteOnCapEnd->setChecked(true);
    Form->Panel(0).Snapshot->btnCapture->click();
    // The assertion after Release(0) requires it to write channel 0's output. The second capture
    // click then stops capture, and with delete-on-end ticked the file is gone.
    Release(0);
    ASSERT_TRUE(Written(0));
    Form->Panel(0).Snapshot->btnCapture->click();
    EXPECT_FALSE(Written(0));
}

TEST_F(VideoFormTest, SnapshotNowRefreshesAndAClickWrites) {
    Start();
    ChooseDevice(0, 0);
    // Snapshot Now only refreshes the preview. The output is written by the following Release,
    // which also clears ClickShotPending and enables Archive.
    Form->Panel(0).Snapshot->btnSnapNow->click();
    EXPECT_FALSE(Written(0));
    EXPECT_TRUE(Form->Panel(0).Snapshot->Picture->HasPicture());
    Release(0);
    EXPECT_TRUE(Written(0));
    EXPECT_FALSE(Form->Channel(0).ClickShotPending);
    EXPECT_TRUE(Form->Panel(0).Snapshot->btnArchive->isEnabled());
}

TEST_F(VideoFormTest, QualitySliderRewritesTheJpeg) {
    Start();
    ChooseDevice(0, 0);
    Form->Panel(0).Snapshot->tbQuality->setValue(95);
    ASSERT_TRUE(Written(0));
    const auto big = std::filesystem::file_size(Form->Channel(0).OutputFile);
    // A lower quality must give a smaller file, and the size label must show the new size followed
    // by " bytes.".
    Form->Panel(0).Snapshot->tbQuality->setValue(5);
    EXPECT_LT(std::filesystem::file_size(Form->Channel(0).OutputFile), big);
    EXPECT_EQ(Form->Panel(0).Snapshot->FileSizeLabel->text().toStdString(),
              std::to_string(std::filesystem::file_size(Form->Channel(0).OutputFile)) + " bytes.");
}

TEST_F(VideoFormTest, FileNameExtensionDrivesTheQualitySlider) {
    Start();
    QLineEdit* name = Form->Panel(0).Configure->edFileName;
    QSlider* quality = Form->Panel(0).Snapshot->tbQuality;
    struct Step { const char* Name; bool Enabled; } steps[] = {
        {"a.gif", false}, {"a.jpg", true}, {"a.wmf", true}, {"a.png", false}, {"a.JPG", false},
        {"a.jpg", true}, {"a.tif", true},
    };
    // The cases run in order on one edit box, so .wmf and .tif are each checked straight after a
    // .jpg; the upper-case .JPG leaves the slider disabled.
    for (const auto& s : steps) {
        name->setText(QString::fromStdString(Folder.Path(s.Name)));
        EXPECT_EQ(quality->isEnabled(), s.Enabled) << s.Name;
    }
}

TEST_F(VideoFormTest, FastUpdateAndShowCapturedImageExcludeEachOther) {
    Start();
    TGeneralPage& general = Form->GeneralPage();
    EXPECT_TRUE(general.cbShowShot->isChecked());
    // Fast update and show-captured-shot switch each other off. Fast update also enables the
    // frames spinner and lowers the interval's minimum to 0.
    general.cbFast->setChecked(true);
    EXPECT_FALSE(general.cbShowShot->isChecked());
    EXPECT_TRUE(general.spFrames->isEnabled());
    EXPECT_EQ(Form->Panel(0).Configure->spinInterval->minimum(), 0);
    Form->Panel(0).Configure->spinInterval->setValue(0);
    // Under fast update an interval of 0 reads as 100 milliseconds.
    EXPECT_EQ(Form->Panel(0).Configure->IntervalLabel->text(),
              "Interval between snapshots is 100 milliseconds");
    // Turning show-shot back on clears fast update and lifts the stored interval from 0 to 1, and
    // the label returns to seconds.
    general.cbShowShot->setChecked(true);
    EXPECT_FALSE(general.cbFast->isChecked());
    EXPECT_EQ(Form->Channel(0).Interval, 1);
    EXPECT_EQ(Form->Panel(0).Configure->IntervalLabel->text(), "Interval between snapshots (seconds)");
}

TEST_F(VideoFormTest, IntervalZeroWritesOnEveryFastTick) {
    Start();
    ChooseDevice(0, 0);
    Form->GeneralPage().cbFast->setChecked(true);
    Form->Panel(0).Configure->spinInterval->setValue(0);
    for (int i = 0; i < 3; ++i) {
        std::filesystem::remove(Form->Channel(0).OutputFile);
        // Each fast-timer cycle with interval 0 must write; removing the file first shows that
        // every cycle wrote on its own.
        Form->Camera(0).RunCycle(TCycleSender::FastUpdateTimer);
        EXPECT_TRUE(Written(0)) << i;
    }
}

TEST_F(VideoFormTest, CtrlClickOnCameraOneResetsBothStamps) {
    Start();
    ChooseDevice(0, 0);
    Form->Channel(1).OverlayX = 50;
    Form->Channel(0).OverlayX = 60;
    // A Ctrl-click on camera 1 moves the stamp of both channels back to X 3 and still writes
    // camera 1's picture.
    Release(0, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(Form->Channel(0).OverlayX, 3);
    EXPECT_EQ(Form->Channel(1).OverlayX, 3);
    EXPECT_TRUE(Written(0));
}

TEST_F(VideoFormTest, RestoreColourRunsTheCycleOncePerMovedSliderAndOnceMore) {
    Start();
    int cycles = 0;
    // Counts every finished cycle of camera 1 from here on.
    QObject::connect(&Form->Camera(0), &TCameraController::cycleFinished, [&] { ++cycles; });
    Form->Panel(0).Snapshot->btnRestoreA->click();
    EXPECT_EQ(cycles, 1);
    TSnapshotPage& page = *Form->Panel(0).Snapshot;
    for (QSlider* s : {page.tbRed, page.tbGreen, page.tbBlue, page.tbBright}) s->setValue(20);
    page.tbContrast->setValue(-60);
    // Setting the sliders can run cycles of its own, so the count restarts just before the
    // restore.
    cycles = 0;
    page.btnRestoreA->click();
    // Five sliders were moved, so the restore runs five cycles, one per slider, plus a final one:
    // six, against one when nothing was moved. Contrast comes back as -25.
    EXPECT_EQ(cycles, 6);
    EXPECT_EQ(Form->Channel(0).Contrast, -25);
}

TEST_F(VideoFormTest, ViewsStepTheWindowAndSwitchTheMenus) {
    Start();
    // Switching to two cameras shows the second device menu and numbers the first one.
    Form->mnuTwoClick();
    EXPECT_TRUE(Form->DeviceMenu(1)->menuAction()->isVisible());
    EXPECT_EQ(Form->DeviceMenu(0)->title(), "&Camera1");
    EXPECT_EQ(Form->General().CameraCount, 2);
    ChooseDevice(1, 0);
    Form->View1Click();
    // Index 3 assumes the View menu's item order, with One Camera fourth.
    QAction* one = Form->ViewMenu()->actions()[3];
    EXPECT_EQ(one->text(), "One Camera");
    EXPECT_FALSE(one->isEnabled());  // camera 2 runs
    Form->DeviceMenuItemClick(21);
    EXPECT_TRUE(one->isEnabled());
    Form->mnuHideClick();
    // Hide leaves the title bar visible; Show Tabs then hides it.
    EXPECT_TRUE(Form->Panel(0).TitleBar->isVisibleTo(&Form->Panel(0)));
    Form->ShowTabs1Click();
    EXPECT_FALSE(Form->Panel(0).TitleBar->isVisibleTo(&Form->Panel(0)));
}

TEST_F(VideoFormTest, CloseAsksAndNoKeepsEverythingRunning) {
    Start();
    ChooseDevice(0, 0);
    Form->Panel(0).Snapshot->btnCapture->click();
    CloseAnswer = false;
    // Answering No cancels the close: capture keeps running and no settings file is written.
    EXPECT_FALSE(Form->close());
    ASSERT_EQ(Questions.size(), 1u);
    EXPECT_EQ(Questions[0], "Close Fotello.  Confirm?");
    EXPECT_TRUE(Form->Camera(0).CaptureRunning());
    EXPECT_FALSE(std::filesystem::exists(Folder.Path("fotello.ini")));

    CloseAnswer = true;
    Form->Panel(0).Configure->cbDelete->setChecked(true);
    Release(0);
    ASSERT_TRUE(Written(0));
    // Answering Yes saves the settings, deletes the output because cbDelete is ticked, removes the
    // help page and stops the source.
    EXPECT_TRUE(Form->close());
    EXPECT_TRUE(std::filesystem::exists(Folder.Path("fotello.ini")));
    EXPECT_FALSE(Written(0));
    EXPECT_FALSE(std::filesystem::exists(Folder.Path("fotello.html")));
    EXPECT_FALSE(Form->Camera(0).Source().IsActive());
}

TEST_F(VideoFormTest, SettingsComeBackAtTheNextStart) {
    Start();
    Form->Panel(0).Configure->cbZoom->setChecked(true);
    Form->Panel(0).Snapshot->tbZoom->setValue(12);
    Form->Panel(0).Snapshot->tbBright->setValue(40);  // not saved: back to 0
    Form->Panel(1).Configure->edText->setText("Garden");
    Form->GeneralPage().cbPrompt->setChecked(false);
    ChooseDevice(0, 1);
    ASSERT_TRUE(Form->close());
    // The old form is destroyed before the second Start, so the settings come only from the file
    // it saved.
    Form.reset();

    Start();
    EXPECT_EQ(Form->Channel(0).Zoom, 12);
    EXPECT_EQ(Form->Panel(0).Snapshot->tbZoom->value(), 12);
    EXPECT_EQ(Form->Channel(0).Brightness, 0);
    EXPECT_EQ(Form->Channel(1).OverlayText, "Garden");
    EXPECT_EQ(Form->Channel(0).AutoSelectDevice, 1);
    EXPECT_FALSE(Form->General().PromptBeforeClosing);
}

TEST_F(VideoFormTest, EmptyStoredFileNameBecomesUntitledWithoutExtension) {
    {
        std::ofstream ini(Folder.Path("fotello.ini"));
        ini << "[Camera1]\nFile=\n";
    }
    Start();
    // An empty stored name falls back to "untitled" with no extension.
    EXPECT_EQ(Form->Channel(0).OutputFile, Folder.Path("untitled"));
}

// fotello-snap draws its stamp without a GUI application, the window inside
// one: the same frame and settings must give the same picture, stamp and all.
TEST_F(VideoFormTest, WindowAndFotelloSnapWriteTheSamePixels) {
    const std::string stamp = "\ncbText=1\nText=Front door, gate 2 (West) @ 12:00\nOverlay=0\n";
    std::ofstream(Folder.Path("fotello.ini")) << "[Camera1]\nFile=" << Folder.Path("window.bmp")
                                              << stamp << "X=30\nY=200\n";
    Start();
    ChooseDevice(0, 0);
    const TFrameBitmap scene = NaturalFrame(640, 480);
    // Every slot gets the same scene, so whichever slot feeds channel 0 delivers it.
    for (const auto& slot : Slots) slot->Frame = scene;
    Form->Panel(0).Snapshot->btnSnapNow->click();
    Release(0);
    ASSERT_TRUE(Written(0));
    const TPictureLoadResult window = LoadPictureAnyCase(Folder.Path("window.bmp"));
    ASSERT_TRUE(window.Ok) << window.Error;
    // The tool receives the X and Y the window actually used after the save, not the 30 and 200 in
    // the settings, so both draw the stamp in the same place.
    const int x = Form->Channel(0).OverlayX, y = Form->Channel(0).OverlayY;
    ASSERT_TRUE(HasStampAt(window.Picture, x, y)) << x << "," << y;

    WriteBytes(Folder.Path("scene.bmp"), EncodeBmp(scene));
    std::ofstream(Folder.Path("snap.ini")) << "[Camera1]\nFile=" << Folder.Path("snap.bmp") << stamp
                                           << "X=" << x << "\nY=" << y << "\n";
    const TToolRun snap = RunTool(std::string(FOTELLO_SNAP_PATH) + " --quiet --settings " +
                                  Folder.Path("snap.ini") + " --source file://" + Folder.Path("scene.bmp"));
    ASSERT_EQ(snap.ExitCode, 0) << snap.Output;
    const TPictureLoadResult headless = LoadPictureAnyCase(Folder.Path("snap.bmp"));
    ASSERT_TRUE(headless.Ok) << headless.Error;
    // Pixels must match exactly, stamp included.
    EXPECT_TRUE(headless.Picture == window.Picture);
}

}  // namespace
