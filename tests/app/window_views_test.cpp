// The View menu's sizes, read from the window's geometry: they end where the
// window's own layout ends, so no view leaves an empty area.
#include <QMenuBar>

#include "VideoFormFixture.h"

namespace {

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
    // The window is exactly its panels, side by side, under the menu bar,
    // and cannot be resized by the user.
    void ExpectTight(const char* view) {
        const TShape shape = Shape();
        EXPECT_EQ(shape.Window.width(), shape.PanelsWidth) << view;
        EXPECT_EQ(shape.Window.height(), Form->menuBar()->height() + shape.PanelsHeight) << view;
        EXPECT_EQ(Form->minimumSize(), shape.Window) << view;
        EXPECT_EQ(Form->maximumSize(), shape.Window) << view;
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

}  // namespace
