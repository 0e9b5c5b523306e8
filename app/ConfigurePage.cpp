/*
 * Builds one camera's Configure page. Each control is created under a per-camera object name and
 * placed in one of three parts: output, options with the capture size, and the alternative
 * picture. The parts go into a content widget that is handed to MakeScrollPage. Each control is
 * then tied to its field of the channel. Most fields go through the BindSpin, BindText and
 * BindCheck helpers. The capture size and the alternative mode are radio groups, so they are set
 * once from the channel and written back by lambdas on the toggled signal.
 */
#include "ConfigurePage.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ControlBinding.h"
#include "ScrollPage.h"

namespace {
// Builds any widget whose constructor takes one QString: for labels and buttons it is the caption,
// for a QLineEdit it is the starting text, so the default caption leaves line edits empty.
template <class Widget>
Widget* Make(const QString& name, const QString& caption = {}) {
    auto* widget = new Widget(caption);
    widget->setObjectName(name);
    return widget;
}

// QSpinBox has no constructor taking text, so spin boxes need their own maker instead of Make.
QSpinBox* MakeSpin(const QString& name) {
    auto* spin = new QSpinBox;
    spin->setObjectName(name);
    return spin;
}
}  // namespace

TConfigurePage::TConfigurePage(int i, TCameraChannel& c, QWidget* parent) : QWidget(parent) {
    IntervalLabel =
        Make<QLabel>(CameraControlName("IntervalLabel", i), "Interval between snapshots (seconds)");
    spinInterval = MakeSpin(CameraControlName("spinInterval", i));
    edFileName = Make<QLineEdit>(CameraControlName("edFileName", i, "edFilename1"));
    btnBrowse = Make<QPushButton>(CameraControlName("btnBrowse", i), "Browse...");
    // In a Qt caption a single & marks the shortcut letter, so && shows one literal ampersand:
    // "Date & Time".
    cbOverlay = Make<QCheckBox>(CameraControlName("cbOverlay", i), "Date && Time");
    edOverlay = Make<QLineEdit>(CameraControlName("edOverlay", i));
    cbText = Make<QCheckBox>(CameraControlName("cbText", i), "Text");
    edText = Make<QLineEdit>(CameraControlName("edText", i));
    cbDelete = Make<QCheckBox>(CameraControlName("cbDelete", i), "Delete image on Exit");
    cbDeleteOnCapEnd = Make<QCheckBox>(CameraControlName("cbDeleteOnCapEnd", i), "Delete image when capture stops");
    cbAuto = Make<QCheckBox>(CameraControlName("cbAuto", i), "Auto Start Capture");
    // Only the page with index 0 gets this box, under a plain name rather than a per-camera one;
    // on other pages the pointer stays null, which is why every later use of it is guarded.
    if (i == 0) cbAutoSelect = Make<QCheckBox>("cbAutoSelect", "Auto Select Current Device");
    cbBright = Make<QCheckBox>(CameraControlName("cbBright", i), "Save Brightness  setting");
    cbZoom = Make<QCheckBox>(CameraControlName("cbZoom", i), "Save Zoom setting");
    cbContrast = Make<QCheckBox>(CameraControlName("cbContrast", i), "Save Contrast setting");
    cbQuality = Make<QCheckBox>(CameraControlName("cbQuality", i), "Save Quality setting");
    cbSharpen = Make<QCheckBox>(CameraControlName("cbSharpen", i), "Save Sharpness setting");
    cbColour = Make<QCheckBox>(CameraControlName("cbColour", i), "Save Colour/Mono settings");
    rb352 = Make<QRadioButton>(CameraControlName("rb352", i, "rb2521"), "352 x 288");
    rb320 = Make<QRadioButton>(CameraControlName("rb320", i, "rb3201"), "320 x 240");
    edLightFile = Make<QLineEdit>(CameraControlName("edLightFile", i));
    btnLightBrowse = Make<QPushButton>(CameraControlName("btnLightBrowse", i), "Browse...");
    cbLight = Make<QCheckBox>(CameraControlName("cbLight", i), "Use alternative image when it's...");
    rbDark = Make<QRadioButton>(CameraControlName("rbDark", i), "dark");
    rbLight = Make<QRadioButton>(CameraControlName("rbLight", i), "light");
    rbTimes = Make<QRadioButton>(CameraControlName("rbTimes", i), "between hours:");
    cbLost = Make<QCheckBox>(CameraControlName("cbLost", i), "when the camera is lost");
    spinLight = MakeSpin(CameraControlName("spinLight", i));
    LightReadout = Make<QLabel>(CameraControlName("LightReadout", i), "0");
    // Framed and at least 40 pixels wide, so a one-digit readout does not shrink it; it shows 0
    // until a reading is set.
    LightReadout->setFrameShape(QFrame::StyledPanel);
    LightReadout->setMinimumWidth(40);
    spinAltOn = MakeSpin(CameraControlName("spinAltOn", i));
    spinAltOff = MakeSpin(CameraControlName("spinAltOff", i));
    cbArchive = Make<QCheckBox>(CameraControlName("cbArchive", i), "Archive last image");
    spAutoArchive = MakeSpin(CameraControlName("spAutoArchive", i));
    spAutoArchive->setToolTip(QStringLiteral("0: copies only when Archive is clicked"));
    AlternativeStatus = Make<QLabel>(CameraControlName("AlternativeStatus", i));
    AlternativeStatus->setStyleSheet(QStringLiteral("color: maroon;"));

    // Output.
    auto* output = new QGroupBox;
    // Column 0 holds the fields, column 1 the Browse button; captions, the stamp fields and the
    // archive row span both columns.
    auto* outputGrid = new QGridLayout(output);
    outputGrid->addWidget(IntervalLabel, 0, 0, 1, 2);
    outputGrid->addWidget(spinInterval, 1, 0);
    outputGrid->addWidget(new QLabel(QStringLiteral("Captured image filename")), 2, 0, 1, 2);
    outputGrid->addWidget(edFileName, 3, 0);
    outputGrid->addWidget(btnBrowse, 3, 1);
    outputGrid->addWidget(cbOverlay, 4, 0);
    outputGrid->addWidget(edOverlay, 5, 0, 1, 2);
    outputGrid->addWidget(cbText, 6, 0);
    outputGrid->addWidget(edText, 7, 0, 1, 2);
    // The timed-archive label, spin box and "minutes" sit in one public row widget, so the whole
    // row can be reached as a unit from outside the page.
    AutoArchiveRow = new QWidget;
    auto* autoArchive = new QHBoxLayout(AutoArchiveRow);
    autoArchive->setContentsMargins(0, 0, 0, 0);
    auto* autoArchiveLabel = new QLabel(QStringLiteral("Archive a copy every"));
    autoArchiveLabel->setBuddy(spAutoArchive);
    autoArchive->addWidget(autoArchiveLabel);
    autoArchive->addWidget(spAutoArchive);
    autoArchive->addWidget(new QLabel(QStringLiteral("minutes")));
    autoArchive->addStretch(1);
    outputGrid->addWidget(AutoArchiveRow, 8, 0, 1, 2);

    // Options and the save boxes.
    auto* options = new QGridLayout;
    // Left column: the delete and auto-start boxes in rows 0 to 3, then the capture-size group in
    // rows 4 and 5; right column: the six save boxes in rows 0 to 5. Without cbAutoSelect, row 3
    // on the left stays empty.
    options->addWidget(cbDelete, 0, 0);
    options->addWidget(cbDeleteOnCapEnd, 1, 0);
    options->addWidget(cbAuto, 2, 0);
    if (cbAutoSelect) options->addWidget(cbAutoSelect, 3, 0);
    options->addWidget(cbBright, 0, 1);
    options->addWidget(cbZoom, 1, 1);
    options->addWidget(cbContrast, 2, 1);
    options->addWidget(cbQuality, 3, 1);
    options->addWidget(cbSharpen, 4, 1);
    options->addWidget(cbColour, 5, 1);

    auto* sizeBox = new QGroupBox(QStringLiteral("Video capture size"));
    auto* sizeRow = new QHBoxLayout(sizeBox);
    sizeRow->addWidget(rb352);
    sizeRow->addWidget(rb320);
    options->addWidget(sizeBox, 4, 0, 2, 1);

    // Alternative picture.
    auto* alternative = new QGroupBox;
    auto* altLayout = new QVBoxLayout(alternative);
    auto* altTitle = new QHBoxLayout;
    altTitle->addWidget(new QLabel(QStringLiteral("Alternative image")));
    altTitle->addWidget(AlternativeStatus, 1);
    altLayout->addLayout(altTitle);
    auto* altFile = new QHBoxLayout;
    altFile->addWidget(edLightFile, 1);
    altFile->addWidget(btnLightBrowse);
    altLayout->addLayout(altFile);
    // Word wrap with an Ignored horizontal policy lets a long hint wrap to the width it is given
    // instead of widening the page; plain text shows characters such as < exactly as set.
    AlternativeHint = Make<QLabel>(CameraControlName("AlternativeHint", i));
    AlternativeHint->setWordWrap(true);
    AlternativeHint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    AlternativeHint->setTextFormat(Qt::PlainText);
    AlternativeHint->hide();
    altLayout->addWidget(AlternativeHint);

    AlternativeGroup = new QWidget;
    AlternativeGroup->setObjectName(CameraControlName("AlternativeGroup", i));
    auto* groupGrid = new QGridLayout(AlternativeGroup);
    groupGrid->setContentsMargins(0, 0, 0, 0);
    groupGrid->addWidget(cbLight, 0, 0, 1, 3);
    groupGrid->addWidget(rbDark, 1, 0);
    groupGrid->addWidget(rbLight, 1, 1);
    groupGrid->addWidget(rbTimes, 1, 2);
    // The threshold spin box and the live light readout share a row, so the threshold can be set
    // against the current level.
    ThresholdRow = new QWidget;
    auto* threshold = ThresholdRow;
    auto* thresholdRow = new QHBoxLayout(threshold);
    thresholdRow->setContentsMargins(0, 0, 0, 0);
    auto* thresholdLabel = new QLabel(QStringLiteral("Threshold"));
    thresholdLabel->setObjectName(CameraControlName("ThresholdLabel", i));
    thresholdLabel->setBuddy(spinLight);
    thresholdRow->addWidget(thresholdLabel);
    thresholdRow->addWidget(spinLight);
    auto* readoutLabel = new QLabel(QStringLiteral("Light now"));
    readoutLabel->setObjectName(CameraControlName("LightReadoutLabel", i));
    thresholdRow->addWidget(readoutLabel);
    thresholdRow->addWidget(LightReadout);
    thresholdRow->addStretch(1);
    HoursGroup = new QWidget;
    HoursGroup->setObjectName(CameraControlName("HoursGroup", i));
    auto* hoursRow = new QHBoxLayout(HoursGroup);
    hoursRow->setContentsMargins(0, 0, 0, 0);
    hoursRow->addWidget(spinAltOn);
    hoursRow->addWidget(new QLabel(QStringLiteral("thru to")));
    hoursRow->addWidget(spinAltOff);
    hoursRow->addStretch(1);
    // The hours cover the threshold while "between hours:" is chosen.
    groupGrid->addWidget(threshold, 2, 0, 1, 3);
    groupGrid->addWidget(HoursGroup, 2, 0, 1, 3);
    groupGrid->addWidget(cbLost, 3, 0, 1, 3);
    // Starts hidden whatever mode the channel holds, so the threshold row is the one shown at
    // first; nothing in this constructor swaps the two rows.
    HoursGroup->hide();
    altLayout->addWidget(AlternativeGroup);
    altLayout->addWidget(cbArchive);

    // The page scrolls within the height the Preview and Snapshot pages give.
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->addWidget(output);
    layout->addLayout(options);
    layout->addWidget(alternative);
    layout->addStretch(1);
    Scroll = MakeScrollPage(this, content, false);

    // The radio buttons of each group exclude each other.
    auto* sizes = new QButtonGroup(this);
    sizes->addButton(rb352);
    sizes->addButton(rb320);
    auto* modes = new QButtonGroup(this);
    modes->addButton(rbDark);
    modes->addButton(rbLight);
    modes->addButton(rbTimes);

    // Each control goes to a Bind helper with the channel field it stands for; the channel is held
    // by reference here and in the lambdas below, so it must outlive the page.
    BindSpin(spinInterval, c.Interval);
    BindText(edFileName, c.OutputFile);
    BindCheck(cbOverlay, c.StampDateTime);
    BindText(edOverlay, c.DateTimeFormat);
    BindCheck(cbText, c.StampText);
    BindText(edText, c.OverlayText);
    BindCheck(cbDelete, c.DeleteOnExit);
    BindCheck(cbDeleteOnCapEnd, c.DeleteOnCaptureStop);
    BindCheck(cbAuto, c.AutoStartCapture);
    if (cbAutoSelect) BindCheck(cbAutoSelect, c.AutoSelect);
    BindCheck(cbBright, c.SaveBrightness);
    BindCheck(cbZoom, c.SaveZoom);
    BindCheck(cbContrast, c.SaveContrast);
    BindCheck(cbQuality, c.SaveQuality);
    BindCheck(cbSharpen, c.SaveSharpness);
    BindCheck(cbColour, c.SaveColour);
    BindText(edLightFile, c.AlternativeFile);
    BindCheck(cbLight, c.UseAlternative);
    BindCheck(cbLost, c.AlternativeWhenLost);
    BindSpin(spinLight, c.LightThreshold);
    BindSpin(spinAltOn, c.AltHourFrom);
    BindSpin(spinAltOff, c.AltHourTo);
    BindCheck(cbArchive, c.ArchiveLastImage);
    BindSpin(spAutoArchive, c.AutoArchive);

    (c.CaptureSize == TCaptureSize::Size352x288 ? rb352 : rb320)->setChecked(true);
    connect(rb320, &QRadioButton::toggled, this, [&c](bool on) {
        c.CaptureSize = on ? TCaptureSize::Size320x240 : TCaptureSize::Size352x288;
    });
    // Any mode other than WhenDark or WhenLight checks rbTimes.
    QRadioButton* mode = c.AlternativeMode == TAlternativeMode::WhenDark    ? rbDark
                         : c.AlternativeMode == TAlternativeMode::WhenLight ? rbLight
                                                                             : rbTimes;
    mode->setChecked(true);
    // Reads the buttons rather than the toggled flag, so the old button's off signal and the new
    // one's on signal both store the mode of whichever button is checked at that moment; with
    // neither rbTimes nor rbLight checked it stores WhenDark.
    auto modeChanged = [this, &c] {
        c.AlternativeMode = rbTimes->isChecked()   ? TAlternativeMode::BetweenHours
                            : rbLight->isChecked() ? TAlternativeMode::WhenLight
                                                   : TAlternativeMode::WhenDark;
    };
    // Connected after the initial setChecked, as with the size, so setting up the page does not
    // write the mode back.
    for (QRadioButton* b : {rbDark, rbLight, rbTimes}) connect(b, &QRadioButton::toggled, this, modeChanged);
}
