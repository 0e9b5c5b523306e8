/*
 * A label holding one line of status: SetStatus keeps the whole text and shows it as the tool tip,
 * and Elide cuts it with an ellipsis to the width the label has now. Resizes elide again, and font
 * changes first refit the height, then elide.
 */
#include "StatusLine.h"

#include <QResizeEvent>

TStatusLine::TStatusLine(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    // Ignored width lets the layout give the line any width, so a long status never widens the
    // window; the fixed height stays reserved while hidden.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    policy.setRetainSizeWhenHidden(true);
    setSizePolicy(policy);
    FitHeight();
}

void TStatusLine::FitHeight() {
    setFixedHeight(fontMetrics().height() + 2 * margin() + 2 * frameWidth() + 2);
}

void TStatusLine::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    // The larger font of "120 dpi system font size" needs a taller line.
    if (event->type() == QEvent::FontChange) {
        FitHeight();
        Elide();
    }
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
