#pragma once

#include <QImage>
#include <QWidget>

#include "FrameBitmap.h"
#include "QtConversions.h"

// A camera's Snapshot picture inside its bordered frame: the picture shown
// unscaled at its place, the border colour around it, and the light-sampling
// line marker. Pointer events are reported in picture coordinates.
class TSnapshotPicture : public QWidget {
    Q_OBJECT
public:
    explicit TSnapshotPicture(QWidget* parent = nullptr);

    // Shows `frame`, which must outlive the widget; it is read when painting.
    void SetPicture(const TFrameBitmap& frame);
    // Where the picture lies in the frame: only that area takes the pointer.
    void SetPlacement(int left, int top, int width, int height);
    // The marker's length: it lies across the frame from its left edge.
    void SetMarkerWidth(int width);
    void SetBorderColour(const QColor& colour);
    void SetMarkerTop(int top);
    void SetMarkerShown(bool shown);
    int MarkerTop() const { return MarkerTop_; }
    bool MarkerShown() const { return MarkerShown_; }
    bool HasPicture() const { return Frame_ && !Frame_->IsEmpty(); }
    QSize PictureSize() const {
        return HasPicture() ? QSize(Frame_->Width(), Frame_->Height()) : QSize();
    }

signals:
    void pointerPressed(int x, int y, Qt::MouseButton button, Qt::KeyboardModifiers keys);
    void pointerMoved(int x, int y, Qt::MouseButtons buttons, Qt::KeyboardModifiers keys);
    void pointerReleased(int x, int y, Qt::MouseButton button, Qt::KeyboardModifiers keys);
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QPoint ToPicture(const QPointF& position) const;
    bool OnPicture(const QPointF& position) const;

    const TFrameBitmap* Frame_ = nullptr;
    QPoint Placement_{2, 0};
    QSize Area_{352, 288};
    int MarkerWidth_ = 427;
    // A press on the picture owns the moves and the release that follow,
    // wherever the pointer goes meanwhile.
    bool PressedOnPicture_ = false;
    QColor Border_;
    int MarkerTop_ = 120;
    bool MarkerShown_ = false;
};
