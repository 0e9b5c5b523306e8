/*
 * Paints one caption line in a widget that ShowCaption sizes exactly to the measured text at the
 * given corner, then fills the optional background and draws the text with the shared caption font
 * helpers.
 */
#include "CaptionLabel.h"

#include <QPainter>

#include "CaptionStyle.h"

TCaptionLabel::TCaptionLabel(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(QStringLiteral("CaptionOverlay"));
}

void TCaptionLabel::ShowCaption(const std::string& text, const TCaptionSettings& style,
                                bool transparent, int left, int top) {
    Text_ = QString::fromStdString(text);
    Style_ = style;
    Transparent_ = transparent;
    // The geometry is reset on every call, so a background fill never covers more than the text's
    // own box.
    setGeometry(QRect(QPoint(left, top), CaptionTextSize(text, style)));
    update();
}

void TCaptionLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!Transparent_) painter.fillRect(rect(), ToQColor(Style_.BackColour));
    painter.setFont(CaptionFont(Style_));
    painter.setPen(ToQColor(Style_.FontColour));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, Text_);
}
