// The main window's views: tabs shown or hidden, one or two cameras, hints,
// the notification-area icon and the picture borders.
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLayout>
#include <algorithm>
#include <QScreen>
#include <QTimer>

#include "ArchiveGroup.h"
#include "QtConversions.h"
#include "VideoForm.h"
#include "ViewSteps.h"

QSize TVideoForm::LayoutSize() {
    // Visibility, size policies or the font just changed: every layout
    // measures again (pages out of sight tell no layout that they changed)
    // before the window asks what it needs.
    for (QLayout* layout : findChildren<QLayout*>()) layout->invalidate();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (QLayout* layout = centralWidget()->layout()) layout->activate();
    return sizeHint();
}

void TVideoForm::ResizeTo(const QSize& target) {
    // The window moves to its new size in steps of 10 pixels, width first.
    for (int w : StepsTo(width(), target.width())) setFixedSize(w, height());
    for (int h : StepsTo(height(), target.height())) setFixedSize(width(), h);
}

void TVideoForm::View1Click() {
    const bool camera1Busy = Panels_[0]->ConfigurePageShown() ||
                             Panels_[0]->Pages->currentWidget() == GeneralPage_;
    const TViewMenuState state =
        ViewMenuOpening(mnuOne->isEnabled(), SourceActive(1), width(), height(), camera1Busy,
                        Panels_[1]->ConfigurePageShown());
    mnuOne->setEnabled(state.OneCameraEnabled);
    // The compact view is told by the hidden tabs, not by a height in pixels.
    mnuHide->setEnabled(state.HideTabsEnabled && !TabsHidden_);
}

void TVideoForm::mnuHideClick() {
    TabsHidden_ = true;
    for (TCameraPanel* panel : Panels_) panel->SetTabsHidden(true);
    ResizeTo(LayoutSize());
    mnuHide->setEnabled(false);
    ShowTabs1->setEnabled(true);
    Controllers_[1]->RunCycle(TCycleSender::MainWindow);
    Controllers_[0]->RunCycle(TCycleSender::MainWindow);
}

void TVideoForm::ShowTabs1Click() {
    TabsHidden_ = false;
    for (TCameraPanel* panel : Panels_) panel->SetTabsHidden(false);
    const QSize target = LayoutSize();
    // The taller window still fits on the screen.
    if (const QScreen* screen = this->screen()) {
        const int bottom = screen->availableGeometry().bottom();
        if (y() + target.height() > bottom) move(x(), std::max(0, bottom - target.height() - 20));
    }
    ResizeTo(target);
    mnuHide->setEnabled(true);
    ShowTabs1->setEnabled(false);
    Controllers_[1]->RunCycle(TCycleSender::MainWindow);
    Controllers_[0]->RunCycle(TCycleSender::MainWindow);
}

void TVideoForm::mnuOneClick() {
    Panels_[1]->hide();
    ResizeTo(LayoutSize());
    mnuOne->setEnabled(false);
    mnuTwo->setEnabled(true);
    DeviceMenus_[1]->menuAction()->setVisible(false);
    General_.CameraCount = 1;
    for (TCameraPanel* panel : Panels_) panel->RefreshPublishStatus();
    DeviceMenus_[0]->setTitle(QStringLiteral("&Camera"));
    if (Mqtt_) Mqtt_->SetCameraCount(1);
    if (Web_) Web_->SetCameraCount(1);
}

void TVideoForm::mnuTwoClick() {
    Panels_[1]->show();
    const QSize target = LayoutSize();
    // The wider window still fits on the screen.
    if (const QScreen* screen = this->screen()) {
        const int right = screen->availableGeometry().right();
        if (x() + target.width() > right) move(std::max(0, right - target.width() - 10), y());
    }
    ResizeTo(target);
    mnuOne->setEnabled(true);
    mnuTwo->setEnabled(false);
    DeviceMenus_[1]->menuAction()->setVisible(true);
    General_.CameraCount = 2;
    for (TCameraPanel* panel : Panels_) panel->RefreshPublishStatus();
    DeviceMenus_[0]->setTitle(QStringLiteral("&Camera1"));
    if (Web_) Web_->SetCameraCount(2);
    if (Mqtt_) {
        Mqtt_->SetCameraCount(2);
        PublishMqttState(0);
        PublishMqttState(1);
    }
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

void TVideoForm::cbLargeFontClick() {
    QFont scaled = BaseFont_;
    if (General_.LargeFont) {
        constexpr double kLargeScale = 120.0 / 96.0;
        if (BaseFont_.pointSizeF() > 0)
            scaled.setPointSizeF(BaseFont_.pointSizeF() * kLargeScale);
        else
            scaled.setPixelSize(qRound(BaseFont_.pixelSize() * kLargeScale));
    }
    setFont(scaled);
    // Controls in the old size would crowd each other: the view follows now.
    ResizeTo(LayoutSize());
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
