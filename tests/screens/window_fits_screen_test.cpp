// The window on the screen this test program runs on: an offscreen screen
// of a given size (the test is run once per screen, see CMakeLists.txt).
// For one and two cameras, with and without "120 dpi system font size":
// the window's frame lies inside the screen's available area, and every
// button of every page can be scrolled into view and clicked where it is
// shown.
#include <QAbstractButton>
#include <QPushButton>
#include <QScreen>
#include <QtTest/QTest>
#include <fstream>

#include "ScrollPage.h"
#include "VideoFormFixture.h"

namespace {

struct TScreenCase {
    int Cameras;
    bool LargeFont;
};

std::string CaseName(const testing::TestParamInfo<TScreenCase>& info) {
    return std::to_string(info.param.Cameras) + "Cameras" +
           (info.param.LargeFont ? "LargeFont" : "");
}

// The screen the run was given; without one, the test programs' own.
QSize ScreenUnderTest() {
    const QStringList size = qEnvironmentVariable("FOTELLO_SCREEN_SIZE", "1920x1080").split('x');
    return size.size() == 2 ? QSize(size[0].toInt(), size[1].toInt()) : QSize();
}

// Closes every box a button opens (a folder or colour dialog, the archive
// viewer) as soon as it is up.
class TBoxCloser {
  public:
    TBoxCloser() {
        QObject::connect(&Timer_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible()) return;
            ++Closed;
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
        });
        Timer_.start(20);
    }
    int Closed = 0;

  private:
    QTimer Timer_;
};

class WindowFitsScreen : public VideoFormTest, public testing::WithParamInterface<TScreenCase> {
  protected:
    void SetUp() override {
        std::filesystem::create_directory(Folder.Path("archive"));
        std::ofstream(Folder.Path("fotello.ini"))
            << "[Fotello]\nCameras=" << GetParam().Cameras << "\nlargeFont=" << GetParam().LargeFont
            << "\nArchive=" << Folder.Path("archive") << "\n";
        Start();
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
        ChooseDevice(0, 0);
        if (GetParam().Cameras == 2) ChooseDevice(1, 1);
        QApplication::processEvents();
    }

    // Scrolls `button`'s page to it and clicks it where it shows; false when
    // it cannot be seen whole inside the window or something covers it.
    bool ClickWhereShown(QAbstractButton* button, const std::string& where) {
        for (QWidget* up = button->parentWidget(); up; up = up->parentWidget())
            if (auto* page = qobject_cast<TScrollPage*>(up)) page->Reveal(button);
        QApplication::processEvents();
        const QRect inWindow(button->mapTo(Form.get(), QPoint(0, 0)), button->size());
        EXPECT_TRUE(Form->rect().contains(inWindow)) << where;
        for (QWidget* up = button->parentWidget(); up && up != Form.get();
             up = up->parentWidget()) {
            const QRect clip(up->mapTo(Form.get(), QPoint(0, 0)), up->size());
            if (!clip.contains(inWindow)) {
                ADD_FAILURE() << where << " is cut off by " << up->metaObject()->className() << " "
                              << up->objectName().toStdString();
                return false;
            }
        }
        const QPoint centre = inWindow.center();
        QWidget* hit = Form->childAt(centre);
        EXPECT_TRUE(hit == button || button->isAncestorOf(hit)) << where;
        if (hit != button && !button->isAncestorOf(hit)) return false;
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
        return true;
    }
};

TEST_P(WindowFitsScreen, OpensInsideTheScreenAndEveryButtonIsReachable) {
    const QScreen* screen = Form->screen();
    ASSERT_NE(screen, nullptr);
    // At 120 dpi Qt counts in pixels of 96 dpi: the screen's own pixels are more.
    const QSizeF pixels = QSizeF(screen->geometry().size()) * screen->devicePixelRatio();
    ASSERT_NEAR(pixels.width(), ScreenUnderTest().width(), 2);
    ASSERT_NEAR(pixels.height(), ScreenUnderTest().height(), 2);
    const QRect available = screen->availableGeometry();
    EXPECT_TRUE(available.contains(Form->frameGeometry()))
        << Form->frameGeometry().width() << "x" << Form->frameGeometry().height() << "+"
        << Form->frameGeometry().x() << "+" << Form->frameGeometry().y();
    EXPECT_NE(Form->minimumSize(), Form->maximumSize());
    EXPECT_EQ(Form->General().CameraCount, GetParam().Cameras);

    TBoxCloser closer;
    int clicked = 0;
    for (int camera = 0; camera < GetParam().Cameras; ++camera) {
        QTabWidget* pages = Form->Panel(camera).Pages;
        for (int page = 0; page < pages->count(); ++page) {
            pages->setCurrentIndex(page);
            QApplication::processEvents();
            const std::string where = "camera " + std::to_string(camera + 1) + " " +
                                      pages->tabText(page).trimmed().toStdString();
            // The picture's frame must not hide the page's tab bar.
            EXPECT_TRUE(Form->rect().contains(
                QRect(pages->tabBar()->mapTo(Form.get(), QPoint(0, 0)), pages->tabBar()->size())))
                << where;
            for (QPushButton* button : pages->widget(page)->findChildren<QPushButton*>()) {
                if (!button->isVisibleTo(pages->widget(page)) || !button->isEnabled()) continue;
                if (ClickWhereShown(button, where + " " + button->text().toStdString())) ++clicked;
                // A button may change the page (a picture chosen, a test run):
                // the page stays in front.
                pages->setCurrentIndex(page);
                QApplication::processEvents();
            }
        }
    }
    // Snapshot page (3 buttons + 2 restore), Configure (2), General (border
    // colour, default, archive), Extras (Test; camera 1 also the broker's
    // Test and the two Browse buttons of the web server).
    EXPECT_GE(clicked, GetParam().Cameras == 1 ? 12 : 18);
    // Still inside after every page has been in front.
    EXPECT_TRUE(available.contains(Form->frameGeometry()));
}

INSTANTIATE_TEST_SUITE_P(Views, WindowFitsScreen,
                         testing::Values(TScreenCase{1, false}, TScreenCase{2, false},
                                         TScreenCase{1, true}, TScreenCase{2, true}),
                         CaseName);

}  // namespace
