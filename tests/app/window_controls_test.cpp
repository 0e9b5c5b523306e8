// Controls of the main window that a user reaches in the first hour: help,
// keyboard, the Snapshot picture's pointer area, the hours group, the
// preview label and failed output writes.
#include <sys/stat.h>

#include <QFile>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTest>

#include "ImageFiles.h"
#include "VideoFormFixture.h"

namespace {

// Fixture that adds ShowActive to VideoFormTest, for tests whose key presses and mouse clicks need
// the form shown and holding focus.
class WindowControlsTest : public VideoFormTest {
protected:
    // Shows the form, makes it the active window and waits up to 10000 ms for activation; the
    // ASSERT stops the test if the window is not active by then, so later key clicks never go to
    // an inactive window.
    void ShowActive() {
        Form->show();
        QApplication::setActiveWindow(Form.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get(), 10000));
    }
};

// F1 asks the environment's OpenDocument hook for the guide; when the hook returns false, one
// message names the guide's path, and when it returns true, no further message is added.
TEST_F(WindowControlsTest, HelpContentsSaysWhereTheGuideIsWhenNothingOpensIt) {
    std::vector<std::string> opened;
    bool viewerPresent = false;
    // Set before Start, this replaces OpenDocument with a recorder that keeps every path asked for
    // and returns viewerPresent as it stands at call time, which the test flips between the two
    // presses.
    Adjust = [&](TFormEnvironment& environment) {
        environment.OpenDocument = [&](const std::string& path) {
            opened.push_back(path);
            return viewerPresent;
        };
    };
    Start();
    ShowActive();
    QTest::keyClick(Form.get(), Qt::Key_F1);
    ASSERT_EQ(opened, std::vector<std::string>{Folder.Path("fotello.html")});
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_TRUE(Messages[0].contains(QString::fromStdString(Folder.Path("fotello.html"))))
        << Messages[0].toStdString();

    // The second press asks for the guide again, so two paths are recorded, but with a viewer
    // present the message count stays at one.
    viewerPresent = true;
    QTest::keyClick(Form.get(), Qt::Key_F1);
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_EQ(Messages.size(), 1u);
}

// Ctrl+Q asks the close question each time: a false answer leaves the form visible and running,
// and a true one shuts it down.
TEST_F(WindowControlsTest, CtrlQClosesThroughTheQuestion) {
    Start();
    ShowActive();
    CloseAnswer = false;
    QTest::keyClick(Form.get(), Qt::Key_Q, Qt::ControlModifier);
    ASSERT_EQ(Questions, std::vector<QString>{"Close Fotello.  Confirm?"});
    EXPECT_TRUE(Form->isVisible());
    EXPECT_FALSE(Form->IsShutDown());

    CloseAnswer = true;
    QTest::keyClick(Form.get(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(Questions.size(), 2u);
    EXPECT_TRUE(Form->IsShutDown());
    // After the shutdown, fotello.ini is expected to exist in the test folder.
    EXPECT_TRUE(std::filesystem::exists(Folder.Path("fotello.ini")));
}

// Takes each menu title's mnemonic as the character after its first '&', lowercased ("&View" gives
// 'v'), expects four menus, and checks through sorting that no two letters are equal.
TEST_F(WindowControlsTest, EveryMenuHasItsOwnAltLetter) {
    Start();
    Form->mnuTwoClick();
    std::vector<QChar> letters;
    for (QAction* menu : Form->menuBar()->actions()) {
        const QString title = menu->text();
        const qsizetype amp = title.indexOf('&');
        ASSERT_GE(amp, 0) << title.toStdString();
        letters.push_back(title[amp + 1].toLower());
    }
    EXPECT_EQ(letters.size(), 4u);
    std::sort(letters.begin(), letters.end());
    EXPECT_EQ(std::adjacent_find(letters.begin(), letters.end()), letters.end());
}

// For each camera, only clicks inside the capture rectangle, from ViewLeft, ViewTop over
// CaptureWidth by CaptureHeight pixels, emit pointerPressed; the last pixel taken is at offset
// (CaptureWidth-1, CaptureHeight-1), and one step further right or down is refused.
TEST_F(WindowControlsTest, OnlyThePictureTakesThePointer) {
    Start();
    ChooseDevice(0, 0);
    Form->mnuTwoClick();
    ShowActive();
    for (int camera = 0; camera < 2; ++camera) {
        TCameraPanel& panel = Form->Panel(camera);
        panel.Pages->setCurrentWidget(panel.Snapshot);
        TSnapshotPicture* picture = panel.Snapshot->Picture;
        const TCameraChannel& channel = Form->Channel(camera);
        const QPoint topLeft(channel.ViewLeft, channel.ViewTop);
        int presses = 0;
        // One counter and connection serve all five clicks, because each click is judged by the
        // change in presses before and after it.
        QObject::connect(picture, &TSnapshotPicture::pointerPressed, [&] { ++presses; });
        struct TClick { QPoint At; bool Taken; } clicks[] = {
            {topLeft, true},
            {topLeft + QPoint(channel.CaptureWidth - 1, channel.CaptureHeight - 1), true},
            {topLeft + QPoint(channel.CaptureWidth, 10), false},      // right border
            {topLeft + QPoint(10, channel.CaptureHeight), false},     // bottom border
            {QPoint(picture->width() - 2, picture->height() - 2), false},
        };
        for (const TClick& click : clicks) {
            const int before = presses;
            QTest::mouseClick(picture, Qt::LeftButton, Qt::NoModifier, click.At);
            EXPECT_EQ(presses - before, click.Taken ? 1 : 0)
                << camera << " " << click.At.x() << "," << click.At.y();
        }
    }
}

// With the marker set far below the frame, the red line is expected on the picture's second row
// from the bottom; its run of red pixels from the left edge is counted and must be 427 for the
// first camera and 426 for the second.
TEST_F(WindowControlsTest, MarkerLengthsDifferByCameraAndStayInTheFrame) {
    Start();
    Form->mnuTwoClick();
    for (int camera = 0; camera < 2; ++camera) {
        TSnapshotPicture* picture = Form->Panel(camera).Snapshot->Picture;
        picture->SetMarkerTop(100000);  // a stored line far below the frame
        picture->SetMarkerShown(true);
        // Rendering into an RGB32 image of the widget's size lets each pixel be compared exactly
        // with qRgb(255, 0, 0).
        QImage shot(picture->size(), QImage::Format_RGB32);
        picture->render(&shot);
        const QRgb red = qRgb(255, 0, 0);
        const int row = picture->height() - 2;
        int length = 0;
        while (length < shot.width() && shot.pixel(length, row) == red) ++length;
        EXPECT_EQ(length, camera == 0 ? 427 : 426) << camera;
    }
}

// The Times choice shows the hours group and hides the threshold spin box and the readout, and
// Dark swaps them; Form->show comes first because Qt reports every widget of a hidden window as
// not visible.
TEST_F(WindowControlsTest, HoursCoverTheThresholdAndReadout) {
    Start();
    TConfigurePage& page = *Form->Panel(0).Configure;
    Form->show();
    Form->Panel(0).Pages->setCurrentWidget(&page);
    page.rbTimes->setChecked(true);
    EXPECT_TRUE(page.HoursGroup->isVisible());
    EXPECT_FALSE(page.spinLight->isVisible());
    EXPECT_FALSE(page.LightReadout->isVisible());
    page.rbDark->setChecked(true);
    EXPECT_FALSE(page.HoursGroup->isVisible());
    EXPECT_TRUE(page.spinLight->isVisible());
    EXPECT_TRUE(page.LightReadout->isVisible());
}

// Markup typed into the stamp text must reach the stamp label literally: the label is set to plain
// text, so "<b>Gate</b>" is shown with its tags, not in bold.
TEST_F(WindowControlsTest, PreviewLabelShowsTheTextAsTyped) {
    Start();
    ChooseDevice(0, 0);
    Form->Panel(0).Configure->cbText->setChecked(true);
    Form->Panel(0).Configure->edText->setText("<b>Gate</b>");
    Form->Panel(0).Snapshot->btnSnapNow->click();
    QLabel* label = Form->Panel(0).StampLabel;
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_TRUE(label->text().contains("<b>Gate</b>")) << label->text().toStdString();
}

// A missing folder fails the same way for every format: a red line in place
// of the size, one box until a write succeeds, and the size again after it.
TEST_F(WindowControlsTest, FailedOutputWritesShowInTheSizeLineForEveryFormat) {
    Start();
    ChooseDevice(0, 0);
    QLabel* size = Form->Panel(0).Snapshot->FileSizeLabel;
    // Each extension runs one good write, two failing writes and one good write again; Messages is
    // cleared at the start, so the count of one box holds for each format on its own.
    for (const char* extension : {".jpg", ".png", ".gif", ".bmp", ".wmf"}) {
        Messages.clear();
        const std::string good = Folder.Path(std::string("good") + extension);
        const std::string bad = Folder.Path(std::string("missing/shot") + extension);
        Form->Panel(0).Configure->edFileName->setText(QString::fromStdString(good));
        Release(0);
        ASSERT_TRUE(std::filesystem::exists(good)) << extension;
        EXPECT_TRUE(size->text().endsWith(" bytes.")) << extension;

        Form->Panel(0).Configure->edFileName->setText(QString::fromStdString(bad));
        // Two failures in a row check that the second failure adds no second message box.
        Release(0);
        Release(0);
        // The line's text as written; on show, the path may break after its slashes.
        const QString said = Form->Panel(0).Snapshot->SizeLineText();
        EXPECT_TRUE(said.startsWith("Cannot write")) << extension << said.toStdString();
        EXPECT_TRUE(said.contains(QString::fromStdString(bad))) << extension;
        // Zero-width spaces (U+200B) are stripped from the shown text first, so only those
        // inserted break points may differ from the written line.
        EXPECT_EQ(QString(size->text()).remove(QChar(0x200B)), said);
        EXPECT_TRUE(size->styleSheet().contains("red")) << extension;
        ASSERT_EQ(Messages.size(), 1u) << extension;  // one box for two failures
        EXPECT_EQ(Messages[0], said);

        // A later good write must bring back the byte count and drop the red style.
        Form->Panel(0).Configure->edFileName->setText(QString::fromStdString(good));
        Release(0);
        EXPECT_TRUE(size->text().endsWith(" bytes.")) << extension;
        EXPECT_FALSE(size->styleSheet().contains("red")) << extension;
    }
}

// The light-sampling line follows a right drag with Alt, or with Shift where
// the window manager takes Alt + drag for itself; other keys leave it.
TEST_F(WindowControlsTest, ShiftOrAltWithARightDragMovesTheSamplingLine) {
    // Each case sends a right-button press at y=20, a move and a release at To, all 100 pixels
    // right of the view's left edge, with the case's modifiers on all three events.
    Start();
    ChooseDevice(0, 0);
    ShowActive();
    TCameraPanel& panel = Form->Panel(0);
    panel.Pages->setCurrentWidget(panel.Snapshot);
    TSnapshotPicture* picture = panel.Snapshot->Picture;
    const QPoint topLeft(Form->Channel(0).ViewLeft, Form->Channel(0).ViewTop);
    struct TCase {
        Qt::KeyboardModifiers Keys;
        int To;
        bool Moves;
    };
    const TCase cases[] = {{Qt::ShiftModifier, 60, true},
                           {Qt::AltModifier, 200, true},
                           {Qt::NoModifier, 90, false},
                           {Qt::ControlModifier, 150, false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.To);
        // before is read again for each case, so a refused drag must leave DarkLineY where the
        // last moving case put it: after Alt moves it to 200, the plain drag to 90 and the Ctrl
        // drag to 150 both leave it at 200.
        const int before = Form->Channel(0).DarkLineY;
        const auto send = [&](QEvent::Type type, int y, Qt::MouseButton button,
                              Qt::MouseButtons held) {
            const QPointF at = topLeft + QPoint(100, y);
            // Building the QMouseEvent directly sets the held-button mask, Qt::RightButton, on the
            // move, as a drag needs; sendEvent delivers each event before returning.
            QMouseEvent event(type, at, picture->mapToGlobal(at), button, held, c.Keys);
            QApplication::sendEvent(picture, &event);
        };
        send(QEvent::MouseButtonPress, 20, Qt::RightButton, Qt::RightButton);
        send(QEvent::MouseMove, c.To, Qt::NoButton, Qt::RightButton);
        send(QEvent::MouseButtonRelease, c.To, Qt::RightButton, Qt::NoButton);
        EXPECT_EQ(Form->Channel(0).DarkLineY, c.Moves ? c.To : before);
        // MarkerTop is checked only for cases that move the line, where the drawn marker must sit
        // at the same y as DarkLineY.
        if (c.Moves) {
            EXPECT_EQ(picture->MarkerTop(), c.To);
        }
    }
    // The guide tells of both keys.
    QFile guide(QStringLiteral(":/help/fotello.html"));
    // The guide embedded as a Qt resource under :/help is read whole, to check that its text names
    // both modifier keys.
    ASSERT_TRUE(guide.open(QIODevice::ReadOnly));
    EXPECT_TRUE(
        QString::fromUtf8(guide.readAll()).contains("Alt or Shift with the right mouse button"));
}

}  // namespace
