// The Preview page's "Time to next snapshot:" and the window title follow
// what capture does, in the real window, however it is started and stopped.
#include <QTest>

#include "CaptureScheduler.h"
#include "VideoFormFixture.h"

namespace {

class CountdownCaptionTest : public VideoFormTest {
  protected:
    void ShowWindow() {
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get(), 10000));
    }
    // The caption as the user sees it: on the Preview page, in front.
    bool CaptionShown(int camera) {
        TCameraPanel& panel = Form->Panel(camera);
        panel.Pages->setCurrentWidget(panel.PreviewPage);
        QApplication::processEvents();
        return panel.SourceLabel->isVisible() &&
               panel.SourceLabel->text() == "Time to next snapshot:";
    }
    // Start or stop as the user does it: the button on the Snapshot page,
    // or a double click on the picture.
    void Switch(int camera, bool byDoubleClick) {
        TCameraPanel& panel = Form->Panel(camera);
        panel.Pages->setCurrentWidget(panel.Snapshot);
        QApplication::processEvents();
        if (byDoubleClick)
            emit panel.Snapshot->Picture->doubleClicked();
        else
            QTest::mouseClick(panel.Snapshot->btnCapture, Qt::LeftButton);
    }
};

TEST_F(CountdownCaptionTest, TheCaptionComesBackWithEveryStart) {
    Start(1);
    ShowWindow();
    for (const bool byDoubleClick : {false, true}) {
        SCOPED_TRACE(byDoubleClick ? "double click" : "button");
        for (int round = 0; round < 3; ++round) {
            Switch(0, byDoubleClick);
            ASSERT_TRUE(Form->Camera(0).CaptureRunning());
            Form->Camera(0).CaptureTimedOut();
            EXPECT_TRUE(CaptionShown(0)) << "started, round " << round;
            EXPECT_FALSE(Form->Panel(0).CountdownLabel->text().isEmpty());
            Switch(0, byDoubleClick);
            ASSERT_FALSE(Form->Camera(0).CaptureRunning());
        }
    }
}

// "[Running]" says that a camera captures: an open source of the other
// camera that does not capture leaves the plain title.
TEST_F(CountdownCaptionTest, TheTitleSaysRunningOnlyWhileACameraCaptures) {
    Start();
    Form->mnuTwoClick();
    ShowWindow();
    ChooseDevice(0, 0);
    ChooseDevice(1, 1);
    struct TStep {
        int Camera;
        bool Running0, Running1;
    };
    const TStep steps[] = {
        {0, true, false},  {1, true, true},  {0, false, true},
        {1, false, false}, {1, false, true}, {1, false, false},
    };
    for (const TStep& step : steps) {
        Switch(step.Camera, false);
        EXPECT_EQ(Form->Camera(0).CaptureRunning(), step.Running0);
        EXPECT_EQ(Form->Camera(1).CaptureRunning(), step.Running1);
        EXPECT_EQ(Form->windowTitle(),
                  step.Running0 || step.Running1 ? kRunningWindowCaption : kWindowCaption)
            << "after switching camera " << step.Camera + 1;
    }
    EXPECT_TRUE(Form->SourceActive(0));
    EXPECT_TRUE(Form->SourceActive(1));
}

// Before the first Start the countdown is the interval's: a new interval
// counts at once and the Preview page says so. After a Start, the running
// countdown runs out first.
TEST_F(CountdownCaptionTest, ANewIntervalBeforeTheFirstStartCountsAtOnce) {
    Start(1);
    ShowWindow();
    TCameraPanel& panel = Form->Panel(0);
    EXPECT_EQ(panel.CountdownLabel->text(), "10 seconds.");
    panel.Configure->spinInterval->setValue(3);
    EXPECT_EQ(panel.CountdownLabel->text(), "3 seconds.");
    EXPECT_EQ(Form->Channel(0).SnapshotCountdown, 3);

    Switch(0, false);
    std::vector<int> writes;
    for (int tick = 1; tick <= 8; ++tick) {
        std::filesystem::remove(Form->Channel(0).OutputFile);
        Form->Camera(0).CaptureTimedOut();
        if (Written(0)) writes.push_back(tick);
    }
    EXPECT_EQ(writes, (std::vector<int>{4, 7}));

    // Once capture has run, a new interval waits for the next save.
    Switch(0, false);
    panel.Configure->spinInterval->setValue(20);
    EXPECT_EQ(Form->Channel(0).SnapshotCountdown, 1);
}

}  // namespace
