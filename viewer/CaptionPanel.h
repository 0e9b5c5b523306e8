#pragma once

#include <QFrame>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TCaptionSample;

// The caption editor's panel, laid over the viewer's file list while the
// editor is open. Only builds its controls; the viewer drives them.
class TCaptionPanel : public QFrame {
    Q_OBJECT
public:
    explicit TCaptionPanel(QWidget* parent = nullptr);

    QLabel* CaptionPrompt = nullptr;
    QLineEdit* CaptionEdit = nullptr;
    QFrame* SampleFrame = nullptr;
    TCaptionSample* Sample = nullptr;  // the style sample over the image strip
    QPushButton* btnBKColour = nullptr;
    QPushButton* btnFont = nullptr;
    QCheckBox* cbTransp = nullptr;
    QPushButton* btnFix = nullptr;
    QCheckBox* cbUseImage = nullptr;
    QPushButton* btnUndo = nullptr;
    QFrame* ButtonBox = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnSave = nullptr;
};
