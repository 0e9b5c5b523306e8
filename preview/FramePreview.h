#pragma once

#include <QPointer>
#include <QWidget>

class TGstVideoSource;

// A channel's live preview: the source's newest frame scaled to the widget,
// black while there is none. Repaints as frames arrive; painting only wraps
// the frame GStreamer holds, it never waits for the stream.
class TFramePreview : public QWidget {
    Q_OBJECT
  public:
    explicit TFramePreview(QWidget* parent = nullptr);

    // The source to show (null shows black). The source may die first.
    void SetSource(TGstVideoSource* source);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QPointer<TGstVideoSource> Source_;
};
