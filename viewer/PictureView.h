#pragma once

#include <QImage>
#include <QWidget>

// The viewer's picture: draws the working picture unscaled from its top-left
// corner (cut at the widget's edges) and reports the pointer over it in
// picture coordinates. While disabled as a layer it reports nothing.
class TPictureView : public QWidget {
    Q_OBJECT
public:
    explicit TPictureView(QWidget* parent = nullptr);

    void SetPicture(const QImage& picture);
    const QImage& Picture() const { return Picture_; }
    void SetLayerEnabled(bool enabled);
    bool LayerEnabled() const { return LayerEnabled_; }
    // While set, the pointer is kept inside the widget (a caption drag).
    void SetConfinePointer(bool confine) { ConfinePointer_ = confine; }

signals:
    void pressed(Qt::MouseButton button, int x, int y);
    void moved(bool leftHeld, int x, int y);
    // A left press and release inside the picture, sent before `released`.
    void clicked();
    void released(Qt::MouseButton button, int x, int y);
    void popupRequested(const QPoint& globalPosition);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QPoint Confined(const QPoint& position);

    QImage Picture_;
    bool LayerEnabled_ = false;
    bool ConfinePointer_ = false;
    bool LeftPressedHere_ = false;
};
