// The main window's views: tabs shown or hidden, one or two cameras, hints,
// the notification-area icon and the picture borders.
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLayout>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QWindow>
#include <algorithm>

#include "ArchiveGroup.h"
#include "QtConversions.h"
#include "ScrollPage.h"
#include "VideoForm.h"
#include "ViewSteps.h"

QSize TVideoForm::LayoutSize() {
    // Visibility, size policies or the font just changed: every layout
    // measures again (pages out of sight tell no layout that they changed)
    // before the window asks what it needs.
    // A scrolling page asks for what its content needs now; the layouts
    // above it keep their last answers until told.
    for (TScrollPage* page : findChildren<TScrollPage*>())
        for (QWidget* up = page; up && up != this; up = up->parentWidget()) up->updateGeometry();
    for (QLayout* layout : findChildren<QLayout*>()) layout->invalidate();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (QLayout* layout = centralWidget()->layout()) layout->activate();
    return sizeHint();
}

QMargins TVideoForm::FrameMargins() const {
    if (isVisible()) {
        const QRect frame = frameGeometry();
        const QRect inside = geometry();
        return {inside.left() - frame.left(), inside.top() - frame.top(),
                frame.right() - inside.right(), frame.bottom() - inside.bottom()};
    }
    // Before it shows, what the platform already knows of its frame (none
    // yet under most window managers: the first show fits again).
    return windowHandle() ? windowHandle()->frameMargins() : QMargins();
}

QSize TVideoForm::ScreenRoom() const {
    const QScreen* on = screen();
    if (!on) return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    return on->availableGeometry().marginsRemoved(FrameMargins()).size();
}

void TVideoForm::ResizeTo(const QSize& natural) {
    // Never larger than what the layout shows, so no view leaves an empty
    // area; never larger than the screen: what does not fit scrolls.
    setMinimumSize(0, 0);
    setMaximumSize(natural);
    const QSize target = natural.boundedTo(ScreenRoom());
    // The window moves to its new size in steps of 10 pixels, width first.
    for (int w : StepsTo(width(), target.width())) resize(w, height());
    for (int h : StepsTo(height(), target.height())) resize(width(), h);
    KeepOnScreen();
}

void TVideoForm::KeepOnScreen() {
    const QScreen* on = screen();
    if (!on || !isVisible()) return;
    const QRect room = on->availableGeometry();
    QRect frame = frameGeometry();
    if (room.contains(frame)) return;
    if (frame.width() > room.width() || frame.height() > room.height()) {
        // The frame is known only now: the window takes what the screen gives.
        resize(size().boundedTo(ScreenRoom()));
        frame = frameGeometry();
    }
    frame.moveRight(std::min(frame.right(), room.right()));
    frame.moveBottom(std::min(frame.bottom(), room.bottom()));
    frame.moveLeft(std::max(frame.left(), room.left()));
    frame.moveTop(std::max(frame.top(), room.top()));
    move(frame.topLeft());
}

void TVideoForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // A window manager frames the window once it shows; it fits again then.
    QTimer::singleShot(0, this, [this] { KeepOnScreen(); });
}

void TVideoForm::View1Click() {
    // The compact view shows a preview or a snapshot on each side.
    const auto busy = [this](int camera) {
        const QWidget* page = Panels_[camera]->Pages->currentWidget();
        return page != Panels_[camera]->PreviewPage && page != Panels_[camera]->Snapshot;
    };
    const TViewMenuState state =
        ViewMenuOpening(mnuOne->isEnabled(), SourceActive(1), width(), height(), busy(0), busy(1));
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
    // The taller window stays on the screen.
    ResizeTo(LayoutSize());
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
    // The wider window stays on the screen.
    ResizeTo(LayoutSize());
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
