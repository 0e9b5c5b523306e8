/*
 * Draws the picture at the widget's origin and turns mouse events into signals carrying widget
 * coordinates, which equal picture coordinates because nothing is scaled. Every input handler
 * returns early while the layer is disabled. LeftPressedHere_ records a left press begun here, so
 * that a release inside emits clicked before released.
 */
#include "PictureView.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>

TPictureView::TPictureView(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
}

void TPictureView::SetPicture(const QImage& picture) {
    Picture_ = picture;
    update();
}

void TPictureView::SetLayerEnabled(bool enabled) {
    LayerEnabled_ = enabled;
    // Clearing the flag stops a press made before disabling from becoming a click after
    // re-enabling.
    if (!enabled) LeftPressedHere_ = false;
}

void TPictureView::paintEvent(QPaintEvent*) {
    if (Picture_.isNull()) return;
    QPainter painter(this);
    painter.drawImage(0, 0, Picture_);
}

QPoint TPictureView::Confined(const QPoint& position) {
    if (!ConfinePointer_ || rect().contains(position)) return position;
    // Clamps to the last pixel (in a 640-wide view, x = 700 becomes 639) and moves the real cursor
    // there, so the pointer cannot leave during a drag.
    const QPoint inside(std::clamp(position.x(), 0, width() - 1),
                        std::clamp(position.y(), 0, height() - 1));
    QCursor::setPos(mapToGlobal(inside));
    return inside;
}

void TPictureView::mousePressEvent(QMouseEvent* event) {
    if (!LayerEnabled_) return;
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton) LeftPressedHere_ = true;
    emit pressed(event->button(), at.x(), at.y());
}

void TPictureView::mouseMoveEvent(QMouseEvent* event) {
    if (!LayerEnabled_) return;
    const QPoint at = Confined(event->position().toPoint());
    emit moved(event->buttons() & Qt::LeftButton, at.x(), at.y());
}

void TPictureView::mouseReleaseEvent(QMouseEvent* event) {
    if (!LayerEnabled_) return;
    const QPoint at = event->position().toPoint();
    // A release outside the widget, or one not preceded by a press here, gives no click.
    if (event->button() == Qt::LeftButton && LeftPressedHere_ && rect().contains(at)) {
        LeftPressedHere_ = false;
        emit clicked();
    }
    // The flag is also cleared when no click was sent, for example on a release outside.
    if (event->button() == Qt::LeftButton) LeftPressedHere_ = false;
    emit released(event->button(), at.x(), at.y());
}

void TPictureView::contextMenuEvent(QContextMenuEvent* event) {
    if (LayerEnabled_) emit popupRequested(event->globalPos());
}
