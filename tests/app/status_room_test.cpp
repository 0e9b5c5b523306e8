// The one-camera window has a fixed size: every status it can show (the
// publish line, a source's problem, a write failure, the countdown's longest
// texts) must find its room without moving a control.
#include <QTest>
#include <map>

#include "DeviceMenuModel.h"
#include "TestServers.h"
#include "VideoFormFixture.h"

namespace {

class StatusRoomTest : public VideoFormTest {
protected:
    // Where camera 1's controls stand in the window, after every pending layout.
    std::map<QString, QRect> Places() {
        for (int round = 0; round < 3; ++round) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QApplication::processEvents();
        }
        TCameraPanel& p = Form->Panel(0);
        std::map<QString, QRect> places;
        for (QWidget* w : {static_cast<QWidget*>(p.Pages), static_cast<QWidget*>(p.Snapshot->Picture),
                           static_cast<QWidget*>(p.Snapshot->btnSnapNow), static_cast<QWidget*>(p.Snapshot->btnCapture),
                           static_cast<QWidget*>(p.Snapshot->btnArchive),
                           static_cast<QWidget*>(p.Snapshot->CountdownPanel),
                           static_cast<QWidget*>(p.Snapshot->ImagePage), static_cast<QWidget*>(p.PreviewFrame),
                           static_cast<QWidget*>(p.SourceLabel)})
            if (w->isVisible()) places[w->objectName()] = QRect(w->mapTo(Form.get(), QPoint(0, 0)), w->size());
        places["window"] = QRect(QPoint(0, 0), Form->size());
        return places;
    }

    static void ExpectSame(const std::map<QString, QRect>& before, const std::map<QString, QRect>& after,
                           const char* status) {
        // A caption that comes with capture has no place to keep before.
        for (const auto& [name, place] : before) {
            if (!after.count(name)) {
                ADD_FAILURE() << status << ": " << name.toStdString() << " went";
                continue;
            }
            const QRect now = after.at(name);
            EXPECT_EQ(now, place) << status << ": " << name.toStdString() << " moved from (" << place.x()
                                  << "," << place.y() << " " << place.width() << "x" << place.height()
                                  << ") to (" << now.x() << "," << now.y() << " " << now.width() << "x"
                                  << now.height() << ")";
        }
    }

    void WaitForPublishStatus() {
        TStatusLine* status = Form->Panel(0).PublishStatus;
        for (int waited = 0; waited < 600 && status->isHidden(); ++waited) QTest::qWait(100);
        ASSERT_FALSE(status->isHidden());
    }
};

TEST_F(StatusRoomTest, NoStatusMovesAControl) {
    Start(1);
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get(), 10000));
    TCameraPanel& panel = Form->Panel(0);
    const std::string longName(220, 'n');
    const std::string longReason = "Cannot connect to " + longName + ": connection refused — retrying";

    for (QWidget* page : {static_cast<QWidget*>(panel.Snapshot), panel.PreviewPage}) {
        panel.Pages->setCurrentWidget(page);
        const std::map<QString, QRect> before = Places();

        // A real failed upload: nothing listens on the port.
        panel.Extras->Publish->edPublishTo->setText(
            QString::fromStdString("ftp://127.0.0.1:" + std::to_string(testservers::FreePort()) +
                                   "/" + longName + ".jpg"));
        panel.Snapshot->btnSnapNow->click();
        Release(0);
        WaitForPublishStatus();
        EXPECT_TRUE(panel.PublishStatus->Status().startsWith("Publish failed: ")) << panel.PublishStatus->Status().toStdString();
        EXPECT_EQ(panel.PublishStatus->toolTip(), panel.PublishStatus->Status());
        ExpectSame(before, Places(), "publish failure");
        panel.ShowPublishStatus({false, std::string(400, 'x'), {}, {}});
        ExpectSame(before, Places(), "a 400-character publish failure");

        // The source fails for a reason with a long name.
        Slots[0]->Frame.reset();
        Slots[0]->SetProblem(longReason);
        ExpectSame(before, Places(), "source problem");

        // The longest countdown, then the no-picture reason in the countdown box.
        panel.Configure->spinInterval->setValue(999999999);
        panel.Snapshot->btnCapture->click();
        Form->Camera(0).CaptureTimedOut();
        ExpectSame(before, Places(), "longest countdown");
        Form->Channel(0).SnapshotCountdown = 0;
        Form->Camera(0).CaptureTimedOut();
        EXPECT_EQ(panel.Snapshot->CountdownPanel->text(), "no picture");
        ExpectSame(before, Places(), "no picture");
        panel.Snapshot->btnCapture->click();

        // A write that fails, with a long path.
        Slots[0]->Frame = UniformFrame(640, 480, 90, 120, 200);
        Slots[0]->SetProblem("");
        panel.Configure->edFileName->setText(QString::fromStdString(Folder.Path("missing/" + longName + ".jpg")));
        panel.Snapshot->btnSnapNow->click();
        Release(0);
        EXPECT_TRUE(panel.Snapshot->FileSizeLabel->text().startsWith("Cannot write"))
            << panel.Snapshot->FileSizeLabel->text().toStdString();
        ExpectSame(before, Places(), "write failure");

        panel.Configure->edFileName->setText(QString::fromStdString(Folder.Path("live.jpg")));
        panel.Extras->Publish->edPublishTo->clear();
        panel.PublishStatus->hide();
    }
}

}  // namespace
