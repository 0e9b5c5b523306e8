/*
 * A one-line label that keeps the full text in its tool tip. It shows the text cut with an
 * ellipsis to the current width, and cuts it again after every resize.
 */
#include "StatusLine.h"

#include <QResizeEvent>

TStatusLine::TStatusLine(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // A hidden status line still holds its height, so the layout does not move.
    policy.setRetainSizeWhenHidden(true);
    setSizePolicy(policy);
    setFixedHeight(fontMetrics().height() + 2 * margin() + 2);
}

void TStatusLine::SetStatus(const QString& text) {
    Full_ = text;
    setToolTip(text);
    Elide();
}

void TStatusLine::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    Elide();
}

void TStatusLine::Elide() {
    setText(fontMetrics().elidedText(Full_, Qt::ElideRight, contentsRect().width()));
}
