#include "FramePreview.h"

#include <QImage>
#include <QPainter>

#include "GstVideoSource.h"

TFramePreview::TFramePreview(QWidget* parent) : QWidget(parent) {
    // Every pixel is painted each time: no background erase first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TFramePreview::SetSource(TGstVideoSource* source) {
    if (Source_) disconnect(Source_, nullptr, this, nullptr);
    Source_ = source;
    if (source) {
        // Queued by the source and coalesced by update(): at most one repaint waits.
        connect(source, &TGstVideoSource::FrameArrived, this, qOverload<>(&QWidget::update));
        connect(source, &TGstVideoSource::StreamStopped, this, qOverload<>(&QWidget::update));
    }
    update();
}

void TFramePreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const TFrameView frame = Source_ ? Source_->PreviewFrame() : TFrameView();
    if (frame.IsEmpty()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    // Wraps GStreamer's buffer without a copy; it stays mapped while painting.
    const QImage image(frame.Row(0), frame.Width(), frame.Height(), frame.Stride(),
                       QImage::Format_BGR888);
    painter.drawImage(rect(), image);
}
