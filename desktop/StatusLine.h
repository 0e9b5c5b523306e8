#pragma once

#include <QLabel>

// A one-line status with room of its own: it keeps its height while hidden,
// so showing it moves no other control, and a text longer than the line is
// cut with "…" and told whole in its tool tip, so it never widens the window.
class TStatusLine : public QLabel {
    Q_OBJECT
public:
    explicit TStatusLine(QWidget* parent = nullptr);

    void SetStatus(const QString& text);
    QString Status() const { return Full_; }
    // The height of one line of the font in use, the frame included (call
    // after giving the line a frame).
    void FitHeight();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Elide();

    QString Full_;
};

// Shows `text` on a group's status line, in red when it tells of a fault.
inline void ShowStatusLine(QLabel* line, const QString& text, bool fault) {
    line->setText(text);
    line->setStyleSheet(fault ? QStringLiteral("color: red;") : QString());
}
