// The first look of the window and its dialogs: every text fits its
// control, no control overlaps another or the border of its group, fields
// take the width they are given. Each test also keeps a picture of what it
// checked (an offscreen grab) in the folder FOTELLO_SCREENSHOTS names.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QSet>
#include <QSpinBox>
#include <QTabWidget>

#include "AboutBox.h"
#include "ArchiveGroup.h"
#include "CaptionFontDialog.h"
#include "CaptionSample.h"
#include "CaptionStyle.h"
#include "CloseQuestionBox.h"
#include "GeneralPage.h"
#include "NetworkCameraDialog.h"
#include "NetworkSources.h"
#include "SecretStore.h"
#include "StatusLine.h"
#include "StorageBudgetGroup.h"
#include "TimeLapseDialog.h"
#include "VideoFormFixture.h"

namespace {

void KeepScreenshot(QWidget* widget, const QString& name) {
    const QByteArray folder = qgetenv("FOTELLO_SCREENSHOTS");
    if (folder.isEmpty()) return;
    QDir().mkpath(QString::fromLocal8Bit(folder));
    widget->grab().save(QString::fromLocal8Bit(folder) + "/" + name + ".png");
}

void Settle() {
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
}

// `widget`'s rectangle in `ancestor`'s coordinates.
QRect RectIn(const QWidget* widget, const QWidget* ancestor) {
    return QRect(widget->mapTo(ancestor, QPoint(0, 0)), widget->size());
}

// The inside of a group box: within its frame, clear of the border line.
QRect Inside(const QGroupBox* group) { return group->contentsRect().adjusted(2, 0, -2, 0); }

// The text a label shows fits in it: in full, or cut with "…" and told
// whole in its tool tip.
void ExpectTextFits(const QLabel* label) {
    const QFontMetrics metrics(label->font());
    const int room = label->contentsRect().width() - std::max(0, label->indent());
    EXPECT_LE(metrics.horizontalAdvance(label->text()), room) << label->text().toStdString();
    if (auto* line = qobject_cast<const TStatusLine*>(label); line && line->text() != line->Status()) {
        EXPECT_TRUE(line->text().endsWith(QChar(0x2026))) << line->text().toStdString();
        EXPECT_EQ(line->toolTip(), line->Status());
    }
}

QGroupBox* GroupAround(QWidget* widget) {
    for (QWidget* w = widget->parentWidget(); w; w = w->parentWidget())
        if (auto* group = qobject_cast<QGroupBox*>(w)) return group;
    return nullptr;
}

class WindowPolish : public VideoFormTest {
protected:
    void StartShown(int cameras = 1) {
        Start(2);
        if (cameras == 2) Form->mnuTwoClick();
        Form->show();
        Settle();
    }
    void ShowPage(int camera, QWidget* page) {
        Form->Panel(camera).Pages->setCurrentWidget(page);
        Settle();
    }
};

// --- the archive lines and the storage budget, at both font sizes ---

class ArchiveLinesFit : public WindowPolish, public testing::WithParamInterface<bool> {};

TEST_P(ArchiveLinesFit, InsideTheirGroupAndTheirTextsWhole) {
    StartShown();
    if (GetParam()) Form->GeneralPage().cbLargeFont->setChecked(true);
    Form->ArchiveGroup().ArchiveEdit()->setText(QString::fromStdString(Folder.Path()));
    Form->ArchiveGroup().ShowLastArchiveName(std::string(60, 'n') + "Cam1-26-12-15_120000.jpg");
    Form->Panel(0).Pages->setCurrentIndex(3);
    Settle();
    KeepScreenshot(Form.get(), GetParam() ? "general-large-font" : "general");

    auto* lastArchive = Form->findChild<TStatusLine*>("LastArchiveLabel");
    auto* folderSize = Form->findChild<TStatusLine*>("FolderSizeLabel");
    auto* megabytes = Form->findChild<QSpinBox*>("spKeepMB");
    ASSERT_TRUE(lastArchive && folderSize && megabytes);
    QLabel* mbLabel = nullptr;
    for (QLabel* label : Form->StorageBudget().findChildren<QLabel*>())
        if (label->text() == "MB") mbLabel = label;
    ASSERT_NE(mbLabel, nullptr);
    QGroupBox* group = GroupAround(lastArchive);
    ASSERT_NE(group, nullptr);
    for (QWidget* widget : std::initializer_list<QWidget*>{lastArchive, folderSize, megabytes, mbLabel}) {
        SCOPED_TRACE(widget->objectName().toStdString() + " " + (GetParam() ? "large" : "normal"));
        EXPECT_TRUE(Inside(group).contains(RectIn(widget, group)))
            << "at " << RectIn(widget, group).right() << ", group inside ends at " << Inside(group).right();
    }
    for (QLabel* label : {static_cast<QLabel*>(lastArchive), static_cast<QLabel*>(folderSize), mbLabel})
        ExpectTextFits(label);
    // The long name is cut with its end told in the tool tip; the line is
    // as tall as its font.
    EXPECT_TRUE(lastArchive->toolTip().endsWith("Cam1-26-12-15_120000.jpg"));
    EXPECT_GE(lastArchive->contentsRect().height(), QFontMetrics(lastArchive->font()).height());
    // The lines end where the budget row may end: one right edge.
    EXPECT_EQ(RectIn(lastArchive, group).right(), RectIn(folderSize, group).right());
}

INSTANTIATE_TEST_SUITE_P(FontSizes, ArchiveLinesFit, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& row) {
                             return std::string(row.param ? "LargeFont" : "NormalFont");
                         });

// --- the Configure page ---

TEST_F(WindowPolish, PublishFieldsTakeTheGroupsWidth) {
    StartShown();
    ShowPage(0, Form->Panel(0).Extras);
    TPublishGroup* publish = Form->Panel(0).Extras->Publish;
    KeepScreenshot(publish, "publish-group");
    const int room = publish->contentsRect().width();
    const QList<QLineEdit*> fields = publish->findChildren<QLineEdit*>();
    ASSERT_GE(fields.size(), 9);
    for (QLineEdit* field : fields) {
        EXPECT_GE(field->width(), room * 6 / 10) << field->objectName().toStdString() << " of " << room;
        EXPECT_TRUE(Inside(publish).contains(RectIn(field, publish))) << field->objectName().toStdString();
    }
    // The archive box, on its row of its own, shows its text whole.
    QCheckBox* archive = Form->Panel(0).Extras->Publish->cbPublishArchive;
    EXPECT_GE(archive->width(), archive->sizeHint().width());
}

TEST_F(WindowPolish, ThresholdAndReadoutHaveLabels) {
    StartShown();
    TConfigurePage& page = *Form->Panel(0).Configure;
    page.cbLight->setEnabled(true);
    ShowPage(0, &page);
    KeepScreenshot(page.AlternativeGroup, "alternative-group");
    const struct {
        const char* Label;
        QWidget* Box;
        const char* Text;
    } rows[] = {{"ThresholdLabel", page.spinLight, "Threshold"},
                {"LightReadoutLabel", page.LightReadout, "Light now"}};
    QRect previous;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Label);
        auto* label = Form->findChild<QLabel*>(row.Label);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), row.Text);
        EXPECT_TRUE(label->isVisible());
        const QRect labelRect = RectIn(label, &page), boxRect = RectIn(row.Box, &page);
        EXPECT_FALSE(labelRect.intersects(boxRect));
        EXPECT_FALSE(labelRect.intersects(previous));
        EXPECT_LE(labelRect.right(), boxRect.left());  // the label stands before its box
        EXPECT_EQ(labelRect.center().y() / 4, boxRect.center().y() / 4);  // on its line
        ExpectTextFits(label);
        previous = boxRect;
    }
    EXPECT_EQ(Form->findChild<QLabel*>("ThresholdLabel")->buddy(), page.spinLight);
}

// --- the two-camera view ---

TEST_F(WindowPolish, PublishStatusNamesItsCameraSideBySide) {
    StartShown(2);
    TPublishStatus failed{false, "the server refused the user name or password", {}, {}};
    TPublishStatus published{true, {}, {}, std::chrono::system_clock::now()};
    Form->Panel(0).ShowPublishStatus(published);
    Form->Panel(1).ShowPublishStatus(failed);
    Settle();
    KeepScreenshot(Form.get(), "two-cameras-publish-status");
    EXPECT_TRUE(Form->Panel(0).PublishStatus->Status().startsWith("Camera 1: Published "))
        << Form->Panel(0).PublishStatus->Status().toStdString();
    EXPECT_EQ(Form->Panel(1).PublishStatus->Status(),
              "Camera 2: Publish failed: the server refused the user name or password");
    for (int camera : {0, 1}) ExpectTextFits(Form->Panel(camera).PublishStatus);
    // One camera: its window says whose it is.
    Form->mnuOneClick();
    EXPECT_TRUE(Form->Panel(0).PublishStatus->Status().startsWith("Published "));
    Form->mnuTwoClick();
    EXPECT_TRUE(Form->Panel(0).PublishStatus->Status().startsWith("Camera 1: "));
}

// --- the tray and the close question ---

TEST_F(WindowPolish, TrayMenuQuitsThroughTheCloseQuestion) {
    StartShown();
    QMenu* menu = Form->NotificationIcon()->contextMenu();
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    QAction* quit = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) continue;
        texts << action->text();
        if (action->text() == "Quit") quit = action;
    }
    EXPECT_EQ(texts, (QStringList{"Restore Fotello", "Quit"}));
    ASSERT_NE(quit, nullptr);
    // Hidden behind the tray, as a user quits it.
    Form->hide();
    Form->NotificationIcon()->show();
    CloseAnswer = false;
    quit->trigger();
    ASSERT_EQ(Questions.size(), 1u);
    EXPECT_EQ(Questions[0], "Close Fotello.  Confirm?");  // not "another application"
    EXPECT_FALSE(Form->IsShutDown());
    CloseAnswer = true;
    quit->trigger();
    EXPECT_TRUE(Form->IsShutDown());
}

TEST(CloseQuestionBox, ShowsTheWholeTitle) {
    for (const QString& title : {QStringLiteral("Fotello"), QStringLiteral("Fotello [Running]")}) {
        const auto box = MakeCloseQuestionBox(title, QStringLiteral("Close Fotello.  Confirm?"), nullptr);
        box->show();
        Settle();
        KeepScreenshot(box.get(), "close-question");
        EXPECT_EQ(box->windowTitle(), title);
        EXPECT_GE(box->width(), TitleWidth(title)) << title.toStdString();
        EXPECT_GT(TitleWidth(title), QFontMetrics(box->font()).horizontalAdvance(title));
        box->hide();
    }
}

// --- dialogs: a title and a close button, no maximise ---

struct TDialogCase {
    const char* Name;
    std::function<std::unique_ptr<QDialog>(const std::string& folder)> Make;
};
void PrintTo(const TDialogCase& c, std::ostream* os) { *os << c.Name; }

class DialogFrames : public testing::TestWithParam<TDialogCase> {};

TEST_P(DialogFrames, HaveNoMaximiseButton) {
    TTempFolder folder;
    const std::unique_ptr<QDialog> dialog = GetParam().Make(folder.Path());
    dialog->show();
    Settle();
    KeepScreenshot(dialog.get(), QString::fromLatin1(GetParam().Name));
    const Qt::WindowFlags flags = dialog->windowFlags();
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint);  // only the buttons asked for
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
    dialog->hide();
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, DialogFrames,
    testing::Values(
        TDialogCase{"About",
                    [](const std::string&) {
                        static QWidget mainWindow;
                        mainWindow.setWindowTitle(QStringLiteral("Fotello [Running]"));
                        return std::make_unique<TAboutBox>(&mainWindow);
                    }},
        TDialogCase{"NetworkCamera",
                    [](const std::string& folder) -> std::unique_ptr<QDialog> {
                        static TMemorySecretStore secrets;
                        static std::unique_ptr<TNetworkSources> store;
                        store = std::make_unique<TNetworkSources>(folder + "fotello.ini", secrets);
                        return std::make_unique<TNetworkCameraDialog>(*store, std::vector<TSourceDefinition>{},
                                                                      std::string(), nullptr);
                    }},
        TDialogCase{"CaptionFont",
                    [](const std::string&) { return std::make_unique<TCaptionFontDialog>(TCaptionSettings{}, nullptr); }},
        TDialogCase{"TimeLapse",
                    [](const std::string& folder) {
                        return std::make_unique<TTimeLapseDialog>(folder, std::vector<std::string>{}, nullptr);
                    }}),
    [](const testing::TestParamInfo<TDialogCase>& row) { return std::string(row.param.Name); });

// --- the caption editor's default colours ---

// How far apart two colours are in lightness, 0..255.
int LightnessGap(QRgb a, QRgb b) { return std::abs(qGray(a) - qGray(b)); }

TEST(CaptionDefaults, TheTextShowsOnADayPictureAndTheSampleOnThePanel) {
    const TCaptionSettings style;  // as at a first start: black text
    EXPECT_EQ(style.FontColour, clBlack);
    // Drawn on a light picture, the default text stands out.
    TFrameBitmap day = UniformFrame(200, 40, 230, 230, 230);
    DrawCaptionText(day, "Hello", style, 5, 5);
    int darkest = 255;
    for (int y = 0; y < day.Height(); ++y)
        for (int x = 0; x < day.Width(); ++x) {
            const uint8_t* p = day.Row(y) + 3 * x;
            darkest = std::min(darkest, qGray(qRgb(p[2], p[1], p[0])));
        }
    EXPECT_LT(darkest, 100);

    // The sample shows the text on light and dark squares, as on a picture:
    // some of the text stands apart from what is behind it.
    TCaptionSample sample;
    sample.resize(255, 38);
    sample.ShowSample(style, style.Transparent, QImage(), false);
    sample.show();
    Settle();
    KeepScreenshot(&sample, "caption-sample");
    const QImage shot = sample.grab().toImage();
    const QRgb text = ToQColor(style.FontColour).rgb();
    QSet<QRgb> colours;
    int textPixels = 0, textOnDark = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb pixel = shot.pixel(x, y);
            colours.insert(pixel);
            if (pixel == text) {
                ++textPixels;
                if (x > 0 && LightnessGap(shot.pixel(x - 1, y), text) > 100) ++textOnDark;
            }
        }
    EXPECT_GT(textPixels, 5);
    EXPECT_GT(textOnDark, 0);
    // A white box of an opaque caption stands out from the panel too.
    TCaptionSettings opaque = style;
    opaque.Transparent = false;
    opaque.BackColour = clWhite;
    sample.ShowSample(opaque, false, QImage(), false);
    Settle();
    const QImage boxShot = sample.grab().toImage();
    int darkAroundTheBox = 0;
    for (int x = 0; x < boxShot.width(); ++x)
        if (LightnessGap(boxShot.pixel(x, 1), qRgb(255, 255, 255)) > 100) ++darkAroundTheBox;
    EXPECT_GT(darkAroundTheBox, 0);
}

}  // namespace
