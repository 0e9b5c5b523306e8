/*
 * Builds the caption editor's controls at fixed pixel positions inside a sunken frame, with no
 * layout manager, and exposes them as public members for the viewer to connect. The panel starts
 * hidden. Fix, Undo, Save and Background start disabled, and Transparent starts checked.
 */
#include "CaptionPanel.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "CaptionSample.h"

namespace {
// Names a control, sets its absolute geometry and returns it with its own type, so creating,
// naming and placing fit in one expression.
template <typename T>
T* Place(T* control, const char* name, int left, int top, int width, int height) {
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(left, top, width, height);
    return control;
}
}  // namespace

TCaptionPanel::TCaptionPanel(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("EditorPanel"));
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    setAutoFillBackground(true);
    setMouseTracking(true);

    // Coordinates are fixed panel pixels; nothing adjusts them for other fonts or panel sizes.
    CaptionPrompt = Place(new QLabel(QStringLiteral("Text to add to image:"), this),
                          "CaptionPrompt", 10, 20, 200, 16);
    CaptionEdit = Place(new QLineEdit(this), "CaptionEdit", 10, 39, 258, 24);
    CaptionPrompt->setBuddy(CaptionEdit);
    SampleFrame = Place(new QFrame(this), "SampleFrame", 10, 79, 257, 40);
    SampleFrame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // The sample fills the frame inside its 1-pixel border: the 257 x 40 frame less 1 on each side
    // gives 255 x 38.
    Sample = new TCaptionSample(SampleFrame);
    Sample->setGeometry(1, 1, 255, 38);
    btnBKColour =
        Place(new QPushButton(QStringLiteral("Background"), this), "btnBKColour", 20, 133, 92, 26);
    btnFont = Place(new QPushButton(QStringLiteral("Font"), this), "btnFont", 162, 133, 93, 26);
    cbTransp =
        Place(new QCheckBox(QStringLiteral("Transparent"), this), "cbTransp", 21, 178, 100, 21);
    cbTransp->setChecked(true);
    btnFix = Place(new QPushButton(QStringLiteral("Fix"), this), "btnFix", 162, 177, 93, 26);
    btnFix->setEnabled(false);
    cbUseImage =
        Place(new QCheckBox(QStringLiteral("Use image"), this), "cbUseImage", 21, 212, 90, 16);
    btnUndo = Place(new QPushButton(QStringLiteral("Undo"), this), "btnUndo", 162, 222, 93, 25);
    btnUndo->setEnabled(false);

    ButtonBox = Place(new QFrame(this), "ButtonBox", 10, 261, 262, 50);
    ButtonBox->setFrameStyle(QFrame::Panel | QFrame::Raised);
    // These buttons are children of ButtonBox, so their coordinates are relative to it.
    btnCancel =
        Place(new QPushButton(QStringLiteral("Cancel"), ButtonBox), "btnCancel", 14, 10, 92, 31);
    btnSave = Place(new QPushButton(QStringLiteral("Save"), ButtonBox), "btnSave", 153, 10, 92, 31);
    btnSave->setEnabled(false);
    // Background starts disabled alongside a checked Transparent box, because the background
    // colour is painted only when the caption is not transparent.
    btnBKColour->setEnabled(false);
    hide();
}
