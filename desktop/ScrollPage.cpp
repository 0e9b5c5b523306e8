#include "ScrollPage.h"

#include <QEvent>
#include <QLayout>
#include <QScrollBar>
#include <QVBoxLayout>

TScrollPage::TScrollPage(QWidget* content, bool setsHeight, QWidget* parent)
    : QScrollArea(parent), SetsHeight_(setsHeight) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setWidget(content);
    content->installEventFilter(this);
}

QSize TScrollPage::sizeHint() const {
    const QWidget* content = widget();
    if (!content) return QScrollArea::sizeHint();
    const QSize wanted = content->sizeHint().expandedTo(content->minimumSizeHint());
    const int frame = 2 * frameWidth();
    const int bar = verticalScrollBar()->sizeHint().width();
    const int height = SetsHeight_ ? content->heightForWidth(wanted.width()) : 0;
    return {wanted.width() + bar + frame,
            SetsHeight_ ? std::max(height, wanted.height()) + frame : 0};
}

QSize TScrollPage::minimumSizeHint() const {
    // Small enough for any screen: what does not fit scrolls.
    const int bar = verticalScrollBar()->sizeHint().width();
    return {4 * bar, 4 * bar};
}

bool TScrollPage::eventFilter(QObject* watched, QEvent* event) {
    if (widget() && watched == widget() && event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        FitWrappedHeight();
    }
    return QScrollArea::eventFilter(watched, event);
}

void TScrollPage::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    FitWrappedHeight();
}

void TScrollPage::FitWrappedHeight() {
    QWidget* content = widget();
    if (!content || !content->hasHeightForWidth()) return;
    // A scroll area gives its content no more than the content's minimum
    // height; a line that wraps needs more at a narrow width.
    const int width = std::max(viewport()->width(), content->minimumSizeHint().width());
    const int needed = content->heightForWidth(width);
    if (needed > 0 && needed != content->minimumHeight()) content->setMinimumHeight(needed);
}

TScrollPage* MakeScrollPage(QWidget* page, QWidget* content, bool setsHeight) {
    auto* scroll = new TScrollPage(content, setsHeight);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    return scroll;
}
