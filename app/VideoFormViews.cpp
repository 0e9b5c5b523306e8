// The main window's views: tabs shown or hidden, one or two cameras, hints,
// the notification-area icon and the picture borders.
#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QTimer>

#include "ArchiveGroup.h"
#include "QtConversions.h"
#include "VideoForm.h"
#include "ViewSteps.h"

void TVideoForm::ResizeInSteps(const std::vector<int>& widths, const std::vector<int>& heights) {
    for (int w : widths) resize(w, height());
    for (int h : heights) resize(width(), h);
}

void TVideoForm::View1Click() {
    const bool camera1Busy = Panels_[0]->ConfigurePageShown() ||
                             Panels_[0]->Pages->currentWidget() == GeneralPage_;
    const TViewMenuState state =
        ViewMenuOpening(mnuOne->isEnabled(), SourceActive(1), width(), height(), camera1Busy,
                        Panels_[1]->ConfigurePageShown());
    mnuOne->setEnabled(state.OneCameraEnabled);
    mnuHide->setEnabled(state.HideTabsEnabled);
}

void TVideoForm::mnuHideClick() {
    ResizeInSteps({}, HideTabsHeights());
    for (TCameraPanel* panel : Panels_) panel->SetTabsHidden(true);
    mnuHide->setEnabled(false);
    ShowTabs1->setEnabled(true);
    Controllers_[1]->RunCycle(TCycleSender::MainWindow);
    Controllers_[0]->RunCycle(TCycleSender::MainWindow);
}

void TVideoForm::ShowTabs1Click() {
    if (const QScreen* screen = this->screen())
        move(x(), ShowTabsTop(y(), screen->geometry().height()));
    ResizeInSteps({}, ShowTabsHeights());
    for (TCameraPanel* panel : Panels_) panel->SetTabsHidden(false);
    mnuHide->setEnabled(true);
    ShowTabs1->setEnabled(false);
    Controllers_[1]->RunCycle(TCycleSender::MainWindow);
    Controllers_[0]->RunCycle(TCycleSender::MainWindow);
}

void TVideoForm::mnuOneClick() {
    ResizeInSteps(OneCameraWidths(width(), General_.FontDpi()), {});
    Panels_[1]->hide();
    adjustSize();
    mnuOne->setEnabled(false);
    mnuTwo->setEnabled(true);
    DeviceMenus_[1]->menuAction()->setVisible(false);
    General_.CameraCount = 1;
    DeviceMenus_[0]->setTitle(QStringLiteral("Camera"));
}

void TVideoForm::mnuTwoClick() {
    if (const QScreen* screen = this->screen())
        move(TwoCameraLeft(x(), screen->geometry().width()), y());
    Panels_[1]->show();
    ResizeInSteps(TwoCameraWidths(General_.FontDpi()), {});
    mnuOne->setEnabled(true);
    mnuTwo->setEnabled(false);
    DeviceMenus_[1]->menuAction()->setVisible(true);
    General_.CameraCount = 2;
    DeviceMenus_[0]->setTitle(QStringLiteral("Camera1"));
}

void TVideoForm::cbHintsClick() {
    for (TCameraPanel* panel : Panels_) panel->SetHintsShown(!General_.SuppressHints);
}

void TVideoForm::cbHintClick() {
    // The icon's hint is the title as it was at start-up, never " [Running]".
    TrayIcon->setToolTip(General_.SuppressTrayHint ? QString()
                                                   : QStringLiteral("Fotello v 4.7a").left(127));
}

void TVideoForm::cbMinimizeClick() {
    if (!General_.MinimizeToTray) TrayIcon->hide();
}

void TVideoForm::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !isMinimized() || !General_.MinimizeToTray)
        return;
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return;  // nothing to restore it from
    TrayIcon->show();
    // Hide once the minimise has finished, so the taskbar entry goes too.
    QTimer::singleShot(0, this, [this] { hide(); });
}

void TVideoForm::popRestoreClick() {
    showNormal();
    raise();
    activateWindow();
    TrayIcon->hide();
}

void TVideoForm::btnBorderDefaultClick() { PaintBorders(clAppWorkSpace); }

void TVideoForm::PaintBorders(TColour colour) {
    for (TCameraPanel* panel : Panels_) panel->SetBorderColour(ToQColor(colour));
}
