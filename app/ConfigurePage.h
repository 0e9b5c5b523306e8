#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QWidget>

#include "CameraChannel.h"

class TScrollPage;

// The "Configure" page of a camera: interval, output file, stamp, the save
// boxes, capture size and the alternative picture. It scrolls.
class TConfigurePage : public QWidget {
    Q_OBJECT
public:
    TConfigurePage(int cameraIndex, TCameraChannel& channel, QWidget* parent = nullptr);

    QLabel* IntervalLabel;
    QSpinBox* spinInterval;
    QLineEdit* edFileName;
    QPushButton* btnBrowse;
    QCheckBox* cbOverlay;
    QLineEdit* edOverlay;
    QCheckBox* cbText;
    QLineEdit* edText;
    QCheckBox* cbDelete;
    QCheckBox* cbDeleteOnCapEnd;
    QCheckBox* cbAuto;
    QCheckBox* cbAutoSelect = nullptr;  // camera 1 only
    QCheckBox* cbBright;
    QCheckBox* cbZoom;
    QCheckBox* cbContrast;
    QCheckBox* cbQuality;
    QCheckBox* cbSharpen;
    QCheckBox* cbColour;
    QRadioButton* rb352;
    QRadioButton* rb320;
    QLineEdit* edLightFile;
    QPushButton* btnLightBrowse;
    QWidget* AlternativeGroup;
    // Why the alternative image's options are grey; hidden while they are not.
    QLabel* AlternativeHint;
    QCheckBox* cbLight;
    QRadioButton* rbDark;
    QRadioButton* rbLight;
    QRadioButton* rbTimes;
    QCheckBox* cbLost;
    QSpinBox* spinLight;
    QLabel* LightReadout;
    QWidget* ThresholdRow;  // the threshold and its readout
    QWidget* HoursGroup;
    QSpinBox* spinAltOn;
    QSpinBox* spinAltOff;
    QCheckBox* cbArchive;
    QSpinBox* spAutoArchive;  // minutes between timed archive copies, 0: none
    QWidget* AutoArchiveRow;
    QLabel* AlternativeStatus;
    TScrollPage* Scroll;
};
