/*
 * Builds the General page of options shared by both cameras: it creates each control with an
 * object name, lays them out in three group boxes on a content widget that is handed to a scroll
 * page, and then ties each control to a field of the shared TGeneralSettings. After binding, a
 * change in a control is written straight into that field, so the settings object must outlive the
 * page. The frame-time spin box and its label start enabled only when fast update is already on.
 */
#include "GeneralPage.h"

#include <QGridLayout>
#include <QGroupBox>

#include "ControlBinding.h"
#include "ScrollPage.h"

namespace {
// The object name is set so that the box can be found by name with Qt's findChild lookups; the
// entries keep the order given, so an entry's position is the stored number.
QComboBox* MakeList(const char* name, const QStringList& entries) {
    auto* box = new QComboBox;
    box->setObjectName(QString::fromLatin1(name));
    box->addItems(entries);
    return box;
}

// A list box shows a stored entry number; a change writes it back.
template <class Field>
void BindList(QComboBox* box, Field& field) {
    // The box is set before the connection is made, so this first setCurrentIndex never writes
    // back into the field.
    box->setCurrentIndex(field);
    QObject::connect(box, &QComboBox::currentIndexChanged, box, [&field](int index) {
        // A combo box reports -1 when it has no current entry, for example after being cleared;
        // that is not written, so the field keeps its last number. The field is captured by
        // reference, and the connection ends when the box is destroyed.
        if (index >= 0) field = index;
    });
}
}  // namespace

TGeneralPage::TGeneralPage(TGeneralSettings& g, QWidget* parent) : QWidget(parent) {
    cbMinimize = Named<QCheckBox>("cbMinimize", "Minimize to Notification Area");
    cbHint = Named<QCheckBox>("cbHint", "Suppress Notification Area Hint");
    cbHints = Named<QCheckBox>("cbHints", "Suppress Other Hints");
    cbPrompt = Named<QCheckBox>("cbPrompt", "Prompt before closing");
    cbLargeFont = Named<QCheckBox>("cbLargeFont", "120 dpi system font size");
    cbFast = Named<QCheckBox>("cbFast", "Fast update Snapshot window");
    spFrames = Named<QSpinBox>("spFrames");
    FrameTimeLabel = Named<QLabel>(
        "FrameTimeLabel",
        "Time between frames in Snapshot windows (mSec) - shorter times needs more cpu time.");
    FrameTimeLabel->setWordWrap(true);
    cbShowShot = Named<QCheckBox>("cbShowShot", "Show captured image");
    cboxReduce = MakeList("cboxReduce", {"Netscape 216 colours", "Optimal", "Windows Optimal",
                                         "Windows 256 colours"});
    cboxDither = MakeList("cboxDither", {"Nearest", "FloydSteinberg", "Stucki", "Sierra", "JaJuNi",
                                         "SteveArche", "Burkes"});
    cboxPF = MakeList("cboxPF", {"4 bit", "8 bit", "15 bit", "16 bit", "24 bit", "32 bit"});
    spHyst = Named<QSpinBox>("spHyst");
    cbPromptDelete = Named<QCheckBox>("cbPromptDelete", "Prompt before deleting files");
    btnBorder = Named<QPushButton>("btnBorder", "Border Colour");
    btnBorderDefault = Named<QPushButton>("btnBorderDefault", "Default");

    // Window group: two columns of check boxes, with the frame-time spin box beside the Fast
    // update box in row 3.
    auto* window = new QGroupBox;
    auto* windowGrid = new QGridLayout(window);
    windowGrid->addWidget(cbMinimize, 0, 0);
    windowGrid->addWidget(cbHint, 1, 0);
    windowGrid->addWidget(cbHints, 2, 0);
    windowGrid->addWidget(cbPrompt, 0, 1);
    windowGrid->addWidget(cbLargeFont, 1, 1);
    windowGrid->addWidget(cbShowShot, 2, 1);
    windowGrid->addWidget(cbFast, 3, 0);
    windowGrid->addWidget(spFrames, 3, 1);
    // The explanation spans both columns (one row, two columns) so that word wrap has the full
    // width.
    windowGrid->addWidget(FrameTimeLabel, 4, 0, 1, 2);

    auto* files = new QGroupBox;
    auto* filesGrid = new QGridLayout(files);
    filesGrid->addWidget(new QLabel(QStringLiteral("GIF colour reduction method")), 0, 0);
    filesGrid->addWidget(cboxReduce, 0, 1);
    filesGrid->addWidget(new QLabel(QStringLiteral("GIF dither mode")), 1, 0);
    filesGrid->addWidget(cboxDither, 1, 1);
    filesGrid->addWidget(new QLabel(QStringLiteral("BMP Colour Palette")), 2, 0);
    filesGrid->addWidget(cboxPF, 2, 1);
    filesGrid->addWidget(new QLabel(QStringLiteral("Dark/Light")), 3, 0);
    filesGrid->addWidget(spHyst, 3, 1);
    // The border colour buttons share one row that spans both columns under the file options.
    auto* borderRow = new QHBoxLayout;
    borderRow->addWidget(btnBorder);
    borderRow->addWidget(btnBorderDefault);
    filesGrid->addLayout(borderRow, 4, 0, 1, 2);

    auto* archive = new QGroupBox;
    // Kept as a member so that archive controls can be added below the Prompt before deleting box
    // after construction.
    ArchiveArea = new QVBoxLayout(archive);
    ArchiveArea->addWidget(cbPromptDelete);

    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->addWidget(window);
    layout->addWidget(files);
    layout->addWidget(archive);
    // The stretch takes the spare height, so the groups stay at the top of a tall page.
    layout->addStretch(1);
    Scroll = MakeScrollPage(this, content, false);

    // Binding happens only after every control exists and is laid out; each control then shows the
    // stored value.
    BindCheck(cbMinimize, g.MinimizeToTray);
    BindCheck(cbHint, g.SuppressTrayHint);
    BindCheck(cbHints, g.SuppressHints);
    BindCheck(cbPrompt, g.PromptBeforeClosing);
    BindCheck(cbLargeFont, g.LargeFont);
    BindCheck(cbFast, g.FastUpdate);
    BindSpin(spFrames, g.FramePeriod);
    BindCheck(cbShowShot, g.ShowCapturedImage);
    // The list fields hold positions, not text: for example, a stored BmpPixelFormat of 4 selects
    // "24 bit", and choosing "8 bit" stores 1.
    BindList(cboxReduce, g.GifReduction);
    BindList(cboxDither, g.GifDither);
    BindList(cboxPF, g.BmpPixelFormat);
    BindSpin(spHyst, g.Hysteresis);
    BindCheck(cbPromptDelete, g.PromptDelete);
    // The enabled state is read from FastUpdate once, here at construction.
    spFrames->setEnabled(g.FastUpdate);
    FrameTimeLabel->setEnabled(g.FastUpdate);
}
