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
    if (StripShown_ && !Strip_.isNull()) {
        painter.drawImage((width() - Strip_.width()) / 2, (height() - Strip_.height()) / 2, Strip_);
    } else {
        // Light and dark squares: a text of any colour, or a box of any
        // background, shows on some of them as it would on a picture.
        constexpr int kSquare = 6;
        for (int y = 0; y < height(); y += kSquare)
            for (int x = 0; x < width(); x += kSquare)
                painter.fillRect(x, y, kSquare, kSquare,
                                 ((x + y) / kSquare) % 2 ? QColor(64, 64, 64) : QColor(192, 192, 192));
    }
    // The sample text is centred, each half rounded toward zero.
    const QSize text = CaptionTextSize(TCaptionEditor::kSampleText, Style_);
    const QRect box(QPoint(width() / 2 - text.width() / 2, height() / 2 - text.height() / 2), text);
    if (!Transparent_) painter.fillRect(box, ToQColor(Style_.BackColour));
    painter.setFont(CaptionFont(Style_));
    painter.setPen(ToQColor(Style_.FontColour));
    painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     QString::fromLatin1(TCaptionEditor::kSampleText));
}
