// The View menu's sizes, read from the window's geometry: they end where the
// window's own layout ends, so no view leaves an empty area.
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QMenuBar>
#include <QScrollBar>
#include <fstream>

#include "ScrollPage.h"
#include "VideoFormFixture.h"

namespace {

// Parts that Qt builds inside its own controls (a spin box's edit line, a
// tab widget's bar, a scroll area's viewport) are no controls of ours.
bool IsOwnControl(const QWidget* widget) {
    const QWidget* parent = widget->parentWidget();
    return !widget->objectName().startsWith(QStringLiteral("qt_")) &&
           !qobject_cast<const QAbstractSpinBox*>(parent) && !qobject_cast<const QComboBox*>(parent);
}

std::vector<const QWidget*> ShownChildren(const QWidget* parent) {
    std::vector<const QWidget*> shown;
    for (const QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->isVisible() && !child->isWindow()) shown.push_back(child);
    return shown;
}

// Every shown control (a label, button, box, slider: no container) has at
// least the room its text needs; every shown widget lies inside its parent
// and overlaps none of its shown siblings.
void ExpectRoomForEveryControl(const QWidget* parent, const std::string& where) {
    const std::vector<const QWidget*> shown = ShownChildren(parent);
    const bool scrolled = parent->objectName() == QStringLiteral("qt_scrollarea_viewport");
    for (size_t i = 0; i < shown.size(); ++i) {
        const QWidget* child = shown[i];
        const std::string name = where + "/" + child->metaObject()->className() + " " +
                                 child->objectName().toStdString();
        ExpectRoomForEveryControl(child, name);
        if (!IsOwnControl(child)) continue;
        const bool control = ShownChildren(child).empty() || qobject_cast<const QAbstractSpinBox*>(child) ||
                             qobject_cast<const QComboBox*>(child);
        if (control) {
            const QSize needed = child->minimumSizeHint();
            EXPECT_GE(child->width(), needed.width()) << name;
            EXPECT_GE(child->height(), needed.height()) << name;
        }
        if (!scrolled) {
            EXPECT_TRUE(parent->rect().contains(child->geometry())) << name;
        }
        for (size_t j = i + 1; j < shown.size(); ++j)
            if (IsOwnControl(shown[j])) {
                EXPECT_FALSE(child->geometry().intersects(shown[j]->geometry()))
                    << name << " and " << shown[j]->objectName().toStdString();
            }
    }
}

class WindowViewsTest : public VideoFormTest {
protected:
    struct TShape {
        QSize Window;
        int PanelsWidth = 0;
        int PanelsHeight = 0;
    };
    TShape Shape() {
        QApplication::processEvents();
        TShape shape{Form->size()};
        for (int camera = 0; camera < 2; ++camera) {
            TCameraPanel& panel = Form->Panel(camera);
            if (!panel.isVisibleTo(Form.get())) continue;
            EXPECT_EQ(panel.x(), shape.PanelsWidth) << camera;
            shape.PanelsWidth += panel.width();
            shape.PanelsHeight = std::max(shape.PanelsHeight, panel.height());
        }
        return shape;
    }
    // The window is exactly its panels, side by side, under the menu bar;
    // the user may make it smaller (its pages then scroll), never larger.
    void ExpectTight(const char* view) {
        const TShape shape = Shape();
        EXPECT_EQ(shape.Window.width(), shape.PanelsWidth) << view;
        EXPECT_EQ(shape.Window.height(), Form->menuBar()->height() + shape.PanelsHeight) << view;
        EXPECT_EQ(Form->maximumSize(), shape.Window) << view;
        EXPECT_LT(Form->minimumSize().width(), shape.Window.width() / 2) << view;
        EXPECT_LT(Form->minimumSize().height(), shape.Window.height() / 2) << view;
    }
};

TEST_F(WindowViewsTest, EachViewEndsAtItsPanels) {
    Start();
    Form->show();
    ExpectTight("one camera at start");
    const QSize oneCamera = Form->size();
    const int panelWidth = Form->Panel(0).width();
    EXPECT_EQ(oneCamera.width(), panelWidth);

    Form->mnuTwoClick();
    ExpectTight("two cameras");
    EXPECT_EQ(Form->width(), panelWidth + Form->Panel(1).width());
    const QSize twoCameras = Form->size();

    Form->mnuHideClick();
    ExpectTight("compact, two cameras");
    EXPECT_EQ(Form->width(), twoCameras.width());
    EXPECT_LT(Form->height(), twoCameras.height());
    EXPECT_TRUE(Form->Panel(0).TitleBar->isVisible());
    EXPECT_FALSE(Form->Panel(0).Snapshot->Adjustments->isVisibleTo(Form.get()));
    const int compactHeight = Form->height();

    Form->mnuOneClick();
    ExpectTight("compact, one camera");
    EXPECT_EQ(Form->height(), compactHeight);
    EXPECT_EQ(Form->width(), oneCamera.width());

    Form->ShowTabs1Click();
    ExpectTight("one camera with tabs");
    EXPECT_EQ(Form->size(), oneCamera);
    EXPECT_FALSE(Form->Panel(0).TitleBar->isVisible());

    Form->mnuTwoClick();
    EXPECT_EQ(Form->size(), twoCameras);
    Form->mnuOneClick();
    EXPECT_EQ(Form->size(), oneCamera);  // never two cameras' width with an empty half
}

TEST_F(WindowViewsTest, LargeFontGrowsTheTextAndEveryControlKeepsItsRoom) {
    std::ofstream(Folder.Path("fotello.ini")) << "[Fotello]\nCameras=2\n";
    Start();
    Form->show();
    const QFont plain = Form->Panel(0).Snapshot->btnCapture->font();
    const QSize plainSize = Form->size();
    const auto expectEveryPageRoomy = [this](const std::string& view) {
        for (int camera = 0; camera < 2; ++camera) {
            QTabWidget* pages = Form->Panel(camera).Pages;
            for (int page = 0; page < pages->count(); ++page) {
                pages->setCurrentIndex(page);
                QApplication::processEvents();
                ExpectRoomForEveryControl(
                    Form.get(), view + " camera " + std::to_string(camera + 1) + " page " +
                                    pages->tabText(page).trimmed().toStdString());
            }
            pages->setCurrentIndex(0);
        }
        ExpectTight(view.c_str());
    };
    expectEveryPageRoomy("plain");
    Form->mnuHideClick();
    ExpectRoomForEveryControl(Form.get(), "plain, compact");
    Form->ShowTabs1Click();

    QCheckBox* large = Form->GeneralPage().cbLargeFont;
    large->click();
    ASSERT_TRUE(Form->General().LargeFont);
    const QFont grown = Form->Panel(0).Snapshot->btnCapture->font();
    EXPECT_NEAR(QFontInfo(grown).pointSizeF(), QFontInfo(plain).pointSizeF() * 1.25, 0.5);
    EXPECT_GT(Form->Panel(1).Configure->edFileName->fontMetrics().height(),
              QFontMetrics(plain).height());
    EXPECT_GE(Form->width(), plainSize.width());
    EXPECT_GE(Form->height(), plainSize.height());
    expectEveryPageRoomy("large");
    Form->mnuHideClick();
    ExpectRoomForEveryControl(Form.get(), "large, compact");
    Form->ShowTabs1Click();
    Form->mnuOneClick();
    expectEveryPageRoomy("large, one camera");
    Form->mnuTwoClick();

    large->click();
    EXPECT_EQ(QFontInfo(Form->Panel(0).Snapshot->btnCapture->font()).pointSizeF(),
              QFontInfo(plain).pointSizeF());
    EXPECT_EQ(Form->size(), plainSize);
}

// A saved "120 dpi system font size" starts the window with the large font.
TEST_F(WindowViewsTest, SavedLargeFontStartsLarge) {
    Start();
    const qreal plain = QFontInfo(Form->Panel(0).Snapshot->btnCapture->font()).pointSizeF();
    Form.reset();
    std::ofstream(Folder.Path("fotello.ini")) << "[Fotello]\nCameras=2\nlargeFont=1\n";
    Start();
    Form->show();
    EXPECT_TRUE(Form->GeneralPage().cbLargeFont->isChecked());
    EXPECT_NEAR(QFontInfo(Form->Panel(1).Snapshot->btnCapture->font()).pointSizeF(), plain * 1.25, 0.5);
    ExpectRoomForEveryControl(Form.get(), "started large");
    ExpectTight("started large");
}

TEST_F(WindowViewsTest, FixedBorderWithoutMaximise) {
    Start();
    const Qt::WindowFlags flags = Form->windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
}

TEST_F(WindowViewsTest, HideTabsIsOfferedOnlyOutsideTheCompactView) {
    Start();
    Form->mnuTwoClick();
    QAction* hide = Form->ViewMenu()->actions()[0];
    Form->View1Click();
    EXPECT_TRUE(hide->isEnabled());
    Form->mnuHideClick();
    Form->View1Click();
    EXPECT_FALSE(hide->isEnabled());
    Form->ShowTabs1Click();
    Form->Panel(1).Pages->setCurrentWidget(Form->Panel(1).Configure);
    Form->View1Click();
    EXPECT_FALSE(hide->isEnabled());
}

// The pages that came after the others (Configure, General, Extras) scroll
// within the height of the Preview and Snapshot pages instead of making the
// window tall: with the tabs shown, the window is about as high as the
// designed 600 pixels, whatever page is in front.
TEST_F(WindowViewsTest, LongPagesScrollWithinThePictureAndSliderPages) {
    std::ofstream(Folder.Path("fotello.ini")) << "[Fotello]\nCameras=2\n";
    Start();
    Form->show();
    const QSize shown = Form->size();
    // Compact: the tallest page (Snapshot, with two lines kept for the size
    // line's reasons) sets the height, below a 1366x768 screen's.
    EXPECT_LE(shown.height(), 740);
    EXPECT_GE(shown.height(), 540);
    for (int camera = 0; camera < 2; ++camera) {
        TCameraPanel& panel = Form->Panel(camera);
        for (QWidget* page :
             {static_cast<QWidget*>(panel.Configure), static_cast<QWidget*>(panel.Extras)}) {
            panel.Pages->setCurrentWidget(page);
            QApplication::processEvents();
            EXPECT_EQ(Form->size(), shown) << camera;
        }
        panel.Pages->setCurrentWidget(panel.PreviewPage);
    }
    // Camera 1's Extras page holds its publishing and both shared groups: it scrolls.
    TScrollPage* extras = Form->Panel(0).Extras->Scroll;
    Form->Panel(0).Pages->setCurrentWidget(Form->Panel(0).Extras);
    QApplication::processEvents();
    EXPECT_GT(extras->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(extras->horizontalScrollBar()->maximum(),
              0);  // nothing sideways at the window's own size
    // The groups left the Configure and General pages for it.
    EXPECT_TRUE(Form->Panel(0).Extras->isAncestorOf(Form->Panel(0).Extras->Publish));
    EXPECT_TRUE(Form->Panel(0).Extras->isAncestorOf(Form->findChild<TMqttGroup*>("gbMqtt")));
    EXPECT_TRUE(Form->Panel(0).Extras->isAncestorOf(Form->findChild<TWebGroup*>("gbWeb")));
    EXPECT_TRUE(Form->Panel(1).Extras->isAncestorOf(Form->Panel(1).Extras->Publish));
    EXPECT_EQ(Form->Panel(1).Extras->Mqtt, nullptr);
    EXPECT_EQ(Form->Panel(0).Configure->findChildren<TPublishGroup*>().size(), 0u);
    EXPECT_EQ(Form->GeneralPage().findChildren<QGroupBox*>("gbWeb").size(), 0u);
}

// "Hide Tabs" compacts the window whatever the pages show: a reason on
// two lines under a preview, a stamp problem, a long publish failure.
TEST_F(WindowViewsTest, HideTabsCompactsAlsoWithTwoLineReasons) {
    std::ofstream(Folder.Path("fotello.ini")) << "[Fotello]\nCameras=2\n";
    Start();
    Form->show();
    Form->mnuHideClick();
    const int compact = Form->height();
    Form->ShowTabs1Click();
    const int withTabs = Form->height();
    ASSERT_LT(compact, withTabs - 100);

    const QString longReason = QStringLiteral(
        "Cannot connect to rtsp://camera.example.net:554/stream/with/a/long/path: "
        "connection refused — retrying in 5 seconds");
    // Each reason stays while the next is added: the window grows by the
    // lines they need, never by the pages the compact view leaves out.
    struct TReason {
        const char* Name;
        std::function<void()> Show;
        int Lines;  // the lines all reasons shown so far take at most
    } reasons[] = {
        {"source problem", [&] { Form->Panel(0).ShowSourceProblem(longReason); }, 3},
        {"both sources", [&] { Form->Panel(1).ShowSourceProblem(longReason + " " + longReason); },
         6},
        {"stamp problem",
         [&] {
             Form->Panel(1).ShowStampProblem("no font here draws the characters of this text: " +
                                             longReason.toStdString());
         },
         9},
    };
    for (const TReason& reason : reasons) {
        reason.Show();
        QApplication::processEvents();
        Form->mnuHideClick();
        EXPECT_LE(Form->height(), compact + reason.Lines * Form->fontMetrics().height())
            << reason.Name;
        EXPECT_LT(Form->height(), withTabs) << reason.Name;
        ExpectTight(reason.Name);
        Form->ShowTabs1Click();
        EXPECT_LE(Form->height(), withTabs + 3 * Form->fontMetrics().height()) << reason.Name;
    }
}

}  // namespace
