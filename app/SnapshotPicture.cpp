/*
 * Shows a camera frame unscaled inside a fixed 438 by 359 frame, over the border colour, with an
 * optional red marker line. The frame is held by pointer and turned into an image only in
 * paintEvent. A press counts only inside the rectangle given by SetPlacement. From then on, moves
 * and releases are reported in coordinates relative to the picture's top-left corner until every
 * button is up.
 */
#include "SnapshotPicture.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace {
constexpr int kFrameWidth = 438;
constexpr int kFrameHeight = 359;
constexpr int kMarkerHeight = 4;
}  // namespace

TSnapshotPicture::TSnapshotPicture(QWidget* parent) : QWidget(parent) {
    setFixedSize(kFrameWidth, kFrameHeight);
    // Without mouse tracking, move events arrive only while a button is held.
    setMouseTracking(false);
    Border_ = palette().color(QPalette::Dark);
}

void TSnapshotPicture::SetPicture(const TFrameBitmap& frame) {
    // The frame changes on every cycle, often behind another page: it is
    // only turned into an image when the picture is actually painted.
    Frame_ = &frame;
    update();
}

void TSnapshotPicture::SetPlacement(int left, int top, int width, int height) {
    Placement_ = {left, top};
    Area_ = {width, height};
    update();
}

void TSnapshotPicture::SetMarkerWidth(int width) {
    MarkerWidth_ = width;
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
        // A 24-bit frame is wrapped in a QImage over its own bytes and stride, with no copy; other
        // formats go through FrameToImage.
        if (Frame_->PixelFormat() == 24)
            painter.drawImage(Placement_, QImage(Frame_->Bits(), Frame_->Width(), Frame_->Height(),
                                                 Frame_->Stride(), QImage::Format_BGR888));
        else
            painter.drawImage(Placement_, FrameToImage(*Frame_));
    }
    if (MarkerShown_) {
        // A stored line lower than the frame still shows at its bottom edge.
        const int top = std::clamp(MarkerTop_, 0, height() - kMarkerHeight);
        // The marker starts at the left edge and is cut at the widget's width. With a height of
        // 359, the clamp keeps its top between 0 and 355.
        painter.fillRect(0, top, std::min(MarkerWidth_, width()), kMarkerHeight, Qt::red);
    }
}

QPoint TSnapshotPicture::ToPicture(const QPointF& position) const {
    // Example: a press at (52, 10) with the placement at (2, 0) reports (50, 10). Moves outside
    // the picture give negative or too large values.
    return position.toPoint() - Placement_;
}

bool TSnapshotPicture::OnPicture(const QPointF& position) const {
    return QRect(Placement_, Area_).contains(position.toPoint());
}

void TSnapshotPicture::mousePressEvent(QMouseEvent* event) {
    if (!OnPicture(event->position())) {
        // An ignored press goes on to the parent widget.
        event->ignore();
        return;
    }
    PressedOnPicture_ = true;
    const QPoint p = ToPicture(event->position());
    emit pointerPressed(p.x(), p.y(), event->button(), event->modifiers());
}

void TSnapshotPicture::mouseMoveEvent(QMouseEvent* event) {
    if (!PressedOnPicture_) return;
    const QPoint p = ToPicture(event->position());
    emit pointerMoved(p.x(), p.y(), event->buttons(), event->modifiers());
}

void TSnapshotPicture::mouseReleaseEvent(QMouseEvent* event) {
    if (!PressedOnPicture_) return;
    // With two buttons held, releasing one keeps ownership, so later moves and the last release
    // still reach the picture.
    if (event->buttons() == Qt::NoButton) PressedOnPicture_ = false;
    const QPoint p = ToPicture(event->position());
    emit pointerReleased(p.x(), p.y(), event->button(), event->modifiers());
}

void TSnapshotPicture::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!OnPicture(event->position())) {
        event->ignore();
        return;
    }
    emit doubleClicked();
    // The second press of a double click still counts as a press.
    mousePressEvent(event);
}
