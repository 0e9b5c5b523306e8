#include "CaptionSample.h"

#include <QPainter>

#include "CaptionEditor.h"
#include "CaptionStyle.h"

TCaptionSample::TCaptionSample(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CaptionSample"));
    setMouseTracking(true);
}

void TCaptionSample::ShowSample(const TCaptionSettings& style, bool transparent,
                                const QImage& strip, bool stripShown) {
    Style_ = style;
    Transparent_ = transparent;
    Strip_ = strip;
    StripShown_ = stripShown;
    update();
}

void TCaptionSample::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (StripShown_ && !Strip_.isNull())
        painter.drawImage((width() - Strip_.width()) / 2, (height() - Strip_.height()) / 2, Strip_);
    // The sample text is centred, each half rounded toward zero.
    const QSize text = CaptionTextSize(TCaptionEditor::kSampleText, Style_);
    const QRect box(QPoint(width() / 2 - text.width() / 2, height() / 2 - text.height() / 2), text);
    if (!Transparent_) painter.fillRect(box, ToQColor(Style_.BackColour));
    painter.setFont(CaptionFont(Style_));
    painter.setPen(ToQColor(Style_.FontColour));
    painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     QString::fromLatin1(TCaptionEditor::kSampleText));
}
