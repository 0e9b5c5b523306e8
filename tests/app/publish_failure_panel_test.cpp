// A failed upload is shown on the camera's panel, under its preview as a
// lost camera is, and stays there until an upload succeeds or publishing
// is switched off; a copy dropped from the queue changes nothing.
#include "VideoFormFixture.h"

namespace {

class PublishFailurePanelTest : public VideoFormTest {};

TEST_F(PublishFailurePanelTest, FailureStaysUntilAnUploadSucceeds) {
    Start();
    Form->mnuTwoClick();
    Form->show();
    const auto failed = [](const char* why) { return TPublishStatus{false, why, {}, {}}; };
    struct TStep {
        const char* What;
        std::function<void(TCameraPanel&)> Do;
        bool Shown;
        const char* Text;  // what the line says while shown
    } steps[] = {
        {"login refused", [&](TCameraPanel& p) { p.ShowPublishStatus(failed("Login denied")); }, true,
         "Publish failed: Login denied"},
        {"a later failure replaces it",
         [&](TCameraPanel& p) { p.ShowPublishStatus(failed("Could not resolve host")); }, true,
         "Publish failed: Could not resolve host"},
        {"a dropped copy is no upload",
         [&](TCameraPanel& p) { p.ShowPublishStatus({false, "gone.jpg", {}, {}, true}); }, true,
         "Publish failed: Could not resolve host"},
        {"an upload succeeds", [&](TCameraPanel& p) { p.ShowPublishStatus({true, {}, {}, {}}); }, false, ""},
        {"fails again", [&](TCameraPanel& p) { p.ShowPublishStatus(failed("Login denied")); }, true,
         "Publish failed: Login denied"},
        {"destination emptied", [&](TCameraPanel& p) { p.Extras->Publish->edPublishTo->clear(); }, false, ""},
    };
    for (int camera = 0; camera < 2; ++camera) {
        TCameraPanel& panel = Form->Panel(camera);
        panel.Extras->Publish->edPublishTo->setText("sftp://example.net/cam.jpg");
        panel.Pages->setCurrentWidget(panel.PreviewPage);
        for (const TStep& step : steps) {
            step.Do(panel);
            QApplication::processEvents();
            EXPECT_EQ(panel.PublishProblemLabel->isVisible(), step.Shown) << camera << " " << step.What;
            if (step.Shown) {
                EXPECT_EQ(panel.PublishProblemLabel->text().toStdString(), step.Text) << step.What;
                // Shown whole, inside the window.
                const QRect inWindow(panel.PublishProblemLabel->mapTo(Form.get(), QPoint(0, 0)),
                                     panel.PublishProblemLabel->size());
                EXPECT_TRUE(Form->rect().contains(inWindow)) << step.What;
            }
        }
        // The other camera's panel says nothing of it.
        EXPECT_FALSE(Form->Panel(1 - camera).PublishProblemLabel->isVisible());
    }
}

}  // namespace
