#pragma once

#include <QScrollArea>

// The controls of one page of a page control, in a scroll area that fills
// the page: the page scrolls whenever the window is smaller than what it
// holds (a small screen, large fonts). A page that `setsHeight` asks for
// its whole content; the others take the height those pages give the page
// control and scroll within it, so a long page never makes the window tall.
// Both ask for their whole width, room for the scroll bar included, so
// that at the window's own size nothing scrolls sideways.
class TScrollPage : public QScrollArea {
    Q_OBJECT
  public:
    TScrollPage(QWidget* content, bool setsHeight, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Scrolls the page so that `child` is in view.
    void Reveal(QWidget* child) { ensureWidgetVisible(child); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    // Text that wraps gets the lines it needs at the width the page has.
    void FitWrappedHeight();

    bool SetsHeight_;
};

// Puts `content` into `page` as its scrolling area; returns that area.
TScrollPage* MakeScrollPage(QWidget* page, QWidget* content, bool setsHeight);
