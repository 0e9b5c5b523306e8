#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QWidget>

#include "CameraChannel.h"
#include "SnapshotPicture.h"

class TScrollPage;

// The "Snapshot" page of a camera: the picture, the "Quality" and "Colour"
// adjustment tabs, and the snapshot, capture and archive buttons.
class TSnapshotPage : public QWidget {
    Q_OBJECT
public:
    TSnapshotPage(int cameraIndex, TCameraChannel& channel, QWidget* parent = nullptr);

    TSnapshotPicture* Picture;
    QTabWidget* ImagePage;
    QSlider* tbQuality;
    QWidget* QualityLabel;  // "Poor" at the left, "Good" at the right
    QSlider* tbSharpen;
    QSlider* tbZoom;
    QSlider* tbContrast;
    QSlider* tbBright;
    QSlider* tbRed;
    QSlider* tbGreen;
    QSlider* tbBlue;
    QCheckBox* cbMono;
    QPushButton* btnRestore;
    QPushButton* btnRestoreA;
    QPushButton* btnSnapNow;
    QPushButton* btnCapture;
    QPushButton* btnArchive;
    QLabel* CountdownPanel;
    QLabel* FileSizeLabel;
    TScrollPage* Scroll;
    QWidget* Adjustments;    // the adjustment tabs and the file-size line; gone in the compact view

    // The line under the adjustments: the written size, or in red why
    // nothing was written. It wraps (a long path breaks after its slashes),
    // and its tool tip holds the whole text.
    void ShowSizeLine(const QString& text, bool problem);
    QString SizeLineText() const { return FileSizeLabel->toolTip(); }

    // The sliders with their hint texts, for the hint option.
    std::vector<std::pair<QWidget*, QString>> Hinted;
};
