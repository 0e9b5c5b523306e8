#pragma once

#include <QWidget>

// The bordered frame around a camera's live preview; the preview widget sits
// at the camera's view offset with the capture size.
class TPreviewFrame : public QWidget {
    Q_OBJECT
public:
    explicit TPreviewFrame(QWidget* parent = nullptr);

    void SetPreview(QWidget* preview);
    QWidget* Preview() const { return Preview_; }
    void Place(int left, int top, int width, int height);
    void SetBorderColour(const QColor& colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* Preview_ = nullptr;
    QRect Placement_{2, 0, 352, 288};
    QColor Border_;
};
