#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWidget>

#include "GeneralSettings.h"

class TScrollPage;

// The "General" page on camera 1's side: options shared by both cameras.
// It scrolls.
class TGeneralPage : public QWidget {
    Q_OBJECT
public:
    explicit TGeneralPage(TGeneralSettings& general, QWidget* parent = nullptr);

    // Where the archive controls go.
    QVBoxLayout* ArchiveArea;

    QCheckBox* cbMinimize;
    QCheckBox* cbHint;
    QCheckBox* cbHints;
    QCheckBox* cbPrompt;
    QCheckBox* cbLargeFont;
    QCheckBox* cbFast;
    QSpinBox* spFrames;
    QLabel* FrameTimeLabel;
    QCheckBox* cbShowShot;
    QComboBox* cboxReduce;
    QComboBox* cboxDither;
    QComboBox* cboxPF;
    QSpinBox* spHyst;
    QCheckBox* cbPromptDelete;
    QPushButton* btnBorder;
    QPushButton* btnBorderDefault;
    TScrollPage* Scroll;
};
