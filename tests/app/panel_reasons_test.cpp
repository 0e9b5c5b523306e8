// What the camera panel says when nothing can be written: an empty file
// name, a name whose extension selects no format, a write that fails. Each
// is told where the user looks, whole, and never locks the window.
#include <QMessageBox>
#include <QTest>
#include <fstream>

#include "OneColourPicture.h"
#include "RunTool.h"
#include "SnapProcess.h"
#include "VideoFormFixture.h"

namespace {

class PanelReasonsTest : public VideoFormTest {
  protected:
    QLabel* SizeLine() { return Form->Panel(0).Snapshot->FileSizeLabel; }
    QString SizeLineText() { return Form->Panel(0).Snapshot->SizeLineText(); }
    void FastTicks(int count) {
        for (int tick = 0; tick < count; ++tick)
            Form->Camera(0).RunCycle(TCycleSender::FastUpdateTimer);
    }
    void Settle() {
        for (int round = 0; round < 3; ++round) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QApplication::processEvents();
        }
    }
    // Every character of the label's text is inside the label: the text
    // wraps within its width, and its lines fit its height.
    static bool ShowsItWhole(const QLabel* label) {
        const QRect room = label->contentsRect();
        const QRect needed = label->fontMetrics().boundingRect(
            QRect(0, 0, room.width(), 100000), Qt::TextWordWrap | Qt::AlignLeft, label->text());
        return label->wordWrap() && needed.width() <= room.width() &&
               needed.height() <= room.height();
    }
};

// With the fast update every tick meets the empty name: one box, and the
// size line keeps saying it until the name changes. A new empty name is
// told again.
TEST_F(PanelReasonsTest, AnEmptyFileNameIsSaidOnceAndStaysOnTheSizeLine) {
    Start();
    ChooseDevice(0, 0);
    Form->GeneralPage().cbFast->setChecked(true);
    TCameraPanel& panel = Form->Panel(0);
    panel.Pages->setCurrentWidget(panel.Configure);
    panel.Configure->edFileName->clear();
    FastTicks(30);
    const QString said = "Select a filename for the captured image.";
    EXPECT_EQ(Messages, std::vector<QString>{said});
    EXPECT_EQ(SizeLineText(), said);
    EXPECT_TRUE(SizeLine()->styleSheet().contains("red"));

    // A name: the line clears, and the next write shows the size.
    panel.Configure->edFileName->setText(QString::fromStdString(Folder.Path("shot.jpg")));
    EXPECT_TRUE(SizeLineText().isEmpty());
    Release(0);
    EXPECT_TRUE(SizeLineText().endsWith(" bytes.")) << SizeLineText().toStdString();
    EXPECT_FALSE(SizeLine()->styleSheet().contains("red"));

    // Empty again: said once more, from whatever page.
    panel.Pages->setCurrentWidget(panel.Snapshot);
    panel.Configure->edFileName->clear();
    FastTicks(30);
    ASSERT_EQ(Messages.size(), 2u);
    EXPECT_EQ(Messages[1],
              "Click the \"Configure Tab\" and select a filename for the captured image.");

    // Start without a name asks each time it is pressed.
    panel.Snapshot->btnCapture->click();
    panel.Snapshot->btnCapture->click();
    EXPECT_EQ(Messages.size(), 4u);
    EXPECT_FALSE(Form->Camera(0).CaptureRunning());
}

// The real box, in the real window: it never holds the window, so the close
// box works while it is open and the ticks go on.
TEST_F(PanelReasonsTest, TheBoxForAnEmptyNameLeavesTheCloseWorking) {
    Adjust = [](TFormEnvironment& environment) { environment.ShowError = nullptr; };
    Start();
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get(), 10000));
    ChooseDevice(0, 0);
    Form->GeneralPage().cbFast->setChecked(true);
    Form->Panel(0).Configure->edFileName->clear();
    FastTicks(30);
    const QList<QMessageBox*> boxes = Form->findChildren<QMessageBox*>("PanelMessage");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0]->isVisible());
    EXPECT_EQ(boxes[0]->text(),
              "Click the \"Configure Tab\" and select a filename for the captured image.");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // The user answers it; the ticks go on without another.
    boxes[0]->button(QMessageBox::Ok)->click();
    QApplication::processEvents();
    FastTicks(30);
    for (QMessageBox* box : Form->findChildren<QMessageBox*>("PanelMessage"))
        EXPECT_FALSE(box->isVisible());
    // And the close box closes.
    EXPECT_TRUE(Form->close());
    EXPECT_TRUE(Form->IsShutDown());
}

// A name whose extension selects no format: the size line says why in the
// words fotello-snap uses, as soon as the name is typed and after each run.
TEST_F(PanelReasonsTest, ANameWithoutAFormatIsExplainedAsFotelloSnapDoes) {
    struct TCase {
        const char* Name;
        const char* Reason;
    };
    const TCase cases[] = {
        {"up.JPG", "the extension selects no format (write it in lower case: .jpg)"},
        {"up.Png", "the extension selects no format (write it in lower case: .png)"},
        {"up.jpeg", "the extension selects no format (use .jpg, .gif, .png, .bmp or .wmf)"},
        {"up.tif", "the extension selects no format (use .jpg, .gif, .png, .bmp or .wmf)"},
        {"up", "the extension selects no format (use .jpg, .gif, .png, .bmp or .wmf)"},
    };
    SaveOneColourPicture(Folder.Path("scene.png"), QColor(150, 90, 30));
    Start();
    ChooseDevice(0, 0);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string file = Folder.Path(c.Name);
        const QString expected = QString::fromStdString(file + ": " + c.Reason);
        Form->Panel(0).Configure->edFileName->setText(QString::fromStdString(file));
        EXPECT_EQ(SizeLineText(), expected);
        Release(0);
        EXPECT_EQ(SizeLineText(), expected);
        EXPECT_TRUE(SizeLine()->styleSheet().contains("red"));
        EXPECT_FALSE(std::filesystem::exists(file));

        // fotello-snap, given the same name, says the same.
        const std::string settings = Folder.Path("snap.ini");
        std::ofstream(settings) << "[Camera1]\nFile=" << file << "\n[Sources]\nScene=file://"
                                << Folder.Path("scene.png") << "\n";
        const TToolRun snap = RunSnap("--settings " + settings);
        EXPECT_NE(snap.Output.find("fotello-snap: " + expected.toStdString() + "\n"),
                  std::string::npos)
            << snap.Output;
    }
    // A name with a format takes the reason away.
    Form->Panel(0).Configure->edFileName->setText(QString::fromStdString(Folder.Path("up.jpg")));
    EXPECT_TRUE(SizeLineText().isEmpty());
    Release(0);
    EXPECT_TRUE(SizeLineText().endsWith(" bytes."));
}

// A failed write in a long folder: the size line shows the whole reason,
// wrapped within the page, and its tool tip holds it too.
TEST_F(PanelReasonsTest, AFailedWriteIsReadableWhole) {
    Start(1);
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get(), 10000));
    TCameraPanel& panel = Form->Panel(0);
    panel.Pages->setCurrentWidget(panel.Snapshot);
    for (const char* extension : {".jpg", ".png", ".bmp"}) {
        SCOPED_TRACE(extension);
        const std::string file =
            Folder.Path("no-such-folder/with/a/rather/long/path/below/it/front-door-camera") +
            extension;
        panel.Configure->edFileName->setText(QString::fromStdString(file));
        Release(0);
        Settle();
        const QString text = SizeLineText();
        EXPECT_TRUE(text.startsWith("Cannot write \"" + QString::fromStdString(file) + "\""))
            << text.toStdString();
        EXPECT_TRUE(text.endsWith("No such file or directory")) << text.toStdString();
        EXPECT_EQ(SizeLine()->toolTip(), text);
        EXPECT_TRUE(ShowsItWhole(SizeLine())) << SizeLine()->width() << "x" << SizeLine()->height();
        EXPECT_TRUE(SizeLine()->isVisible());
    }
}

// The alternative image's options are grey until the picture exists: the
// page says why, and the reason goes once a picture is chosen.
TEST_F(PanelReasonsTest, GreyAlternativeOptionsSayWhy) {
    Start();
    TConfigurePage& page = *Form->Panel(0).Configure;
    const std::string picture = Folder.Path("closed.png");
    SaveOneColourPicture(picture, QColor(0, 0, 200));
    struct TCase {
        std::string Path;
        const char* Reason;  // empty: usable, no reason
    };
    const TCase cases[] = {
        {Form->Channel(0).OutputFile,
         "This is the camera's own output file, and there is none yet"},
        {"", "No alternative picture is chosen"},
        {Folder.Path("nowhere.png"), "There is no file at this path"},
        {Folder.Path(), "This is not a picture file"},
        {picture, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Path);
        page.edLightFile->setText(QString::fromStdString(c.Path));
        const std::string reason = c.Reason;
        EXPECT_EQ(page.AlternativeGroup->isEnabled(), reason.empty());
        EXPECT_EQ(page.AlternativeHint->isHidden(), reason.empty());
        if (reason.empty())
            EXPECT_TRUE(page.AlternativeHint->text().isEmpty());
        else
            EXPECT_TRUE(page.AlternativeHint->text().startsWith(QString::fromStdString(reason)))
                << page.AlternativeHint->text().toStdString();
        EXPECT_EQ(page.AlternativeGroup->toolTip(), page.AlternativeHint->text());
    }
}

}  // namespace
