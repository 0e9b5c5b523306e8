/*
 * Paints a fixed-size frame in the border colour with a black rectangle at Placement_. The preview
 * widget is made a child of the frame and keeps that rectangle's geometry, whether Place runs
 * before or after SetPreview.
 */
#include "PreviewFrame.h"

#include <QPainter>

TPreviewFrame::TPreviewFrame(QWidget* parent) : QWidget(parent) {
    setFixedSize(438, 359);
    // The palette's Dark colour is the border until SetBorderColour is called.
    Border_ = palette().color(QPalette::Dark);
}

void TPreviewFrame::SetPreview(QWidget* preview) {
    Preview_ = preview;
    preview->setParent(this);
    preview->setGeometry(Placement_);
    preview->show();
}

void TPreviewFrame::Place(int left, int top, int width, int height) {
    Placement_ = QRect(left, top, width, height);
    if (Preview_) Preview_->setGeometry(Placement_);
}

void TPreviewFrame::SetBorderColour(const QColor& colour) {
    Border_ = colour;
    update();
}

void TPreviewFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Border_);
    // The black fills the preview's rectangle wherever the preview widget itself does not paint.
    painter.fillRect(Placement_, Qt::black);
}
