#include "SnapshotPicture.h"

#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int kFrameWidth = 438;
constexpr int kFrameHeight = 359;
constexpr int kMarkerHeight = 4;
}  // namespace

TSnapshotPicture::TSnapshotPicture(QWidget* parent) : QWidget(parent) {
    setFixedSize(kFrameWidth, kFrameHeight);
    setMouseTracking(false);
    Border_ = palette().color(QPalette::Dark);
}

void TSnapshotPicture::SetPicture(const TFrameBitmap& frame) {
    // The frame changes on every cycle, often behind another page: it is
    // only turned into an image when the picture is actually painted.
    Frame_ = &frame;
    update();
}

void TSnapshotPicture::SetPlacement(int left, int top) {
    Placement_ = {left, top};
    update();
}

void TSnapshotPicture::SetBorderColour(const QColor& colour) {
    Border_ = colour;
    update();
}

void TSnapshotPicture::SetMarkerTop(int top) {
    MarkerTop_ = top;
    update();
}

void TSnapshotPicture::SetMarkerShown(bool shown) {
    MarkerShown_ = shown;
    update();
}

void TSnapshotPicture::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Border_);
    if (HasPicture()) {
        if (Frame_->PixelFormat() == 24)
            painter.drawImage(Placement_, QImage(Frame_->Bits(), Frame_->Width(), Frame_->Height(),
                                                 Frame_->Stride(), QImage::Format_BGR888));
        else
            painter.drawImage(Placement_, FrameToImage(*Frame_));
    }
    if (MarkerShown_) painter.fillRect(0, MarkerTop_, width() - 11, kMarkerHeight, Qt::red);
}

QPoint TSnapshotPicture::ToPicture(const QPointF& position) const {
    return position.toPoint() - Placement_;
}

void TSnapshotPicture::mousePressEvent(QMouseEvent* event) {
    const QPoint p = ToPicture(event->position());
    emit pointerPressed(p.x(), p.y(), event->button(), event->modifiers());
}

void TSnapshotPicture::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = ToPicture(event->position());
    emit pointerMoved(p.x(), p.y(), event->buttons(), event->modifiers());
}

void TSnapshotPicture::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint p = ToPicture(event->position());
    emit pointerReleased(p.x(), p.y(), event->button(), event->modifiers());
}

void TSnapshotPicture::mouseDoubleClickEvent(QMouseEvent* event) {
    emit doubleClicked();
    // The second press of a double click still counts as a press.
    mousePressEvent(event);
}
