/*
 * Tests the preview widget that paints a video source's newest frame. Results are read off the
 * widget through grab(), mostly as the centre pixel without alpha, and black means nothing was
 * drawn. The cases are no source, an unopened source, a still picture scaled to fill, closing, the
 * repaint count while streaming, and a source destroyed before the preview.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include "CaptureTestHelpers.h"
#include "FramePreview.h"
#include "GstVideoSource.h"

namespace {

using namespace std::chrono_literals;

class TCountingPreview : public TFramePreview {
  public:
    int Paints = 0;

  protected:
    void paintEvent(QPaintEvent* event) override {
        ++Paints;
        TFramePreview::paintEvent(event);
    }
};

QRgb CentrePixel(QWidget& widget) {
    const QImage shot = widget.grab().toImage();
    // Masking with 0xFFFFFF drops alpha so colours compare as plain RGB.
    return shot.pixel(shot.width() / 2, shot.height() / 2) & 0xFFFFFF;
}

int FirstSourcePosition() {
    // Given sources are listed after the devices, so the device count alone is the position of the
    // first given source.
    return static_cast<int>(ListDevices({}).size());
}

TEST(FramePreviewTest, ShowsTheFrameScaledAndBlackWithout) {
    QTemporaryDir dir;
    const auto path = std::filesystem::path(dir.path().toStdString()) / "green.png";
    QImage picture(8, 6, QImage::Format_RGB888);
    picture.fill(QColor(30, 200, 10));
    ASSERT_TRUE(SavePictureAtomically(picture, path));

    TFramePreview preview;
    preview.resize(80, 60);
    EXPECT_EQ(CentrePixel(preview), 0u);  // no source: black

    TGstVideoSource source(Sources({{"Green", FileUri(path)}}));
    preview.SetSource(&source);
    EXPECT_EQ(CentrePixel(preview), 0u);  // not opened: black
    ASSERT_TRUE(source.Open(FirstSourcePosition()));
    ASSERT_TRUE(WaitUntil([&] { return source.IsStreaming(); }));
    EXPECT_EQ(CentrePixel(preview), qRgb(30, 200, 10) & 0xFFFFFF);
    const QImage shot = preview.grab().toImage();
    EXPECT_EQ(shot.pixel(0, 0) & 0xFFFFFF, qRgb(30, 200, 10) & 0xFFFFFF);  // fills the widget
    EXPECT_EQ(shot.pixel(79, 59) & 0xFFFFFF, qRgb(30, 200, 10) & 0xFFFFFF);

    source.Close();
    EXPECT_EQ(CentrePixel(preview), 0u);
}

TEST(FramePreviewTest, RepaintsAsFramesArrive) {
    TGstVideoSource source(Sources({{"Pattern", "testsrc:64x48"}}));
    TCountingPreview preview;
    preview.resize(64, 48);
    preview.SetSource(&source);
    preview.show();
    RunEvents(100ms);
    ASSERT_TRUE(source.Open(FirstSourcePosition()));
    ASSERT_TRUE(WaitUntil([&] { return source.IsStreaming(); }));
    const int before = preview.Paints;
    RunEvents(500ms);  // about 15 frames at 30 per second
    // The bounds are loose around the roughly 15 frames expected; a count of at least 5 shows that
    // arriving frames, not the show alone, cause the paints.
    EXPECT_GE(preview.Paints - before, 5);
    EXPECT_LE(preview.Paints - before, 25);
}

TEST(FramePreviewTest, OutlivesItsSource) {
    TFramePreview preview;
    preview.resize(20, 20);
    {
        TGstVideoSource source;
        preview.SetSource(&source);
    }
    // After its source went out of scope, the preview still paints, and paints black.
    EXPECT_EQ(CentrePixel(preview), 0u);
}

}  // namespace
