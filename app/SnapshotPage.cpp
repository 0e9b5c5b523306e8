/*
 * Builds one camera's Snapshot page inside a scroll page: the picture on top, then the snapshot,
 * capture and archive buttons with a countdown panel, then the Quality and Colour tabs and the
 * file-size line. Most object names depend on the camera index, so each camera's controls can be
 * told apart by name. The sliders, the Mono box and the chosen tab are tied to fields of the
 * camera's channel. The tab handler keeps that channel by reference, so the channel must outlive
 * the page. ShowSizeLine writes the file-size line, and SizeLineText reads it back from the tool
 * tip.
 */
#include "SnapshotPage.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>

#include "CaptureScheduler.h"
#include "ControlBinding.h"
#include "ScrollPage.h"

namespace {
// The object name comes from CameraControlName with the camera index; the slider has no parent
// until a layout takes it.
QSlider* MakeSlider(const char* name, int cameraIndex) {
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setObjectName(CameraControlName(name, cameraIndex));
    return slider;
}

// A slider with its caption on the left, as one row of an adjustment tab.
void AddSliderRow(QGridLayout* grid, int row, const QString& caption, QSlider* slider) {
    grid->addWidget(new QLabel(caption), row, 0);
    grid->addWidget(slider, row, 1);
}
}  // namespace

TSnapshotPage::TSnapshotPage(int cameraIndex, TCameraChannel& c, QWidget* parent)
    : QWidget(parent) {
    Picture = new TSnapshotPicture;
    Picture->setObjectName(cameraIndex == 0 ? "SnapshotPicture" : "SnapshotPicture1");
    Picture->SetMarkerWidth(cameraIndex == 0 ? 427 : 426);  // the frames differ by a pixel

    tbQuality = MakeSlider("tbQuality", cameraIndex);
    tbSharpen = MakeSlider("tbSharpen", cameraIndex);
    tbZoom = MakeSlider("tbZoom", cameraIndex);
    tbContrast = MakeSlider("tbContrast", cameraIndex);
    tbBright = MakeSlider("tbBright", cameraIndex);
    tbRed = MakeSlider("tbRed", cameraIndex);
    tbGreen = MakeSlider("tbGreen", cameraIndex);
    tbBlue = MakeSlider("tbBlue", cameraIndex);
    // With tracking on, a slider reports each value while it is dragged, not only when it is
    // released.
    for (QSlider* s : {tbQuality, tbSharpen, tbZoom, tbContrast, tbBright, tbRed, tbGreen, tbBlue})
        s->setTracking(true);
    // Quality runs from 1 to 100; every other slider keeps the QSlider default range of 0 to 99.
    tbQuality->setRange(1, 100);
    // A click beside the Brightness handle moves it by 20 instead of the default 10.
    tbBright->setPageStep(20);
    Hinted = {{tbSharpen, "Sharpness"}, {tbZoom, "Zoom"},         {tbQuality, "Quality"},
              {tbContrast, "Contrast"}, {tbBright, "Brightness"}, {tbRed, "Red"},
              {tbGreen, "Green"},       {tbBlue, "Blue"}};
    // Only the second camera's picture carries a hint, the one about double and single clicks.
    if (cameraIndex == 1)
        Hinted.push_back(
            {Picture, "Double-click to Start/Stop capture. Single click to take snapshot now."});

    cbMono = new QCheckBox(QStringLiteral("Mono"));
    cbMono->setObjectName(CameraControlName("cbMono", cameraIndex));
    btnRestore = new QPushButton(QStringLiteral("Restore Defaults"));
    btnRestore->setObjectName(cameraIndex == 0 ? "btnRestore" : "btnRestore1");
    btnRestoreA = new QPushButton(QStringLiteral("Restore Defaults"));
    btnRestoreA->setObjectName(cameraIndex == 0 ? "btnRestoreA" : "btnRestore1A");

    // Quality tab.
    auto* quality = new QWidget;
    // Column 0 holds the captions and column 1 the controls, so the end labels and zoom marks
    // placed in column 1 line up under their sliders.
    auto* qualityGrid = new QGridLayout(quality);
    AddSliderRow(qualityGrid, 0, "Quality", tbQuality);
    QualityLabel = new QWidget;
    auto* qualityEnds = new QHBoxLayout(QualityLabel);
    qualityEnds->setContentsMargins(0, 0, 0, 0);
    qualityEnds->addWidget(new QLabel(QStringLiteral("Poor")));
    qualityEnds->addStretch(1);
    qualityEnds->addWidget(new QLabel(QStringLiteral("Good")));
    QualityLabel->setObjectName(cameraIndex == 0 ? "QualityLabel" : "QualityLabel1");
    qualityGrid->addWidget(QualityLabel, 1, 1);
    AddSliderRow(qualityGrid, 2, "Sharpness", tbSharpen);
    AddSliderRow(qualityGrid, 3, "Zoom", tbZoom);
    // Three marks spread evenly under the Zoom slider, with x3 at its left end and x1 at its
    // right.
    auto* zoomMarks = new QHBoxLayout;
    zoomMarks->addWidget(new QLabel(QStringLiteral("x3")));
    zoomMarks->addStretch(1);
    zoomMarks->addWidget(new QLabel(QStringLiteral("x2")));
    zoomMarks->addStretch(1);
    zoomMarks->addWidget(new QLabel(QStringLiteral("x1")));
    qualityGrid->addLayout(zoomMarks, 4, 1);
    qualityGrid->addWidget(btnRestore, 5, 1, Qt::AlignRight);

    // Colour tab.
    auto* colour = new QWidget;
    auto* colourGrid = new QGridLayout(colour);
    AddSliderRow(colourGrid, 0, "Contrast", tbContrast);
    AddSliderRow(colourGrid, 1, "Brightness", tbBright);
    AddSliderRow(colourGrid, 2, "Red", tbRed);
    AddSliderRow(colourGrid, 3, "Green", tbGreen);
    AddSliderRow(colourGrid, 4, "Blue", tbBlue);
    colourGrid->addWidget(cbMono, 5, 0);
    colourGrid->addWidget(btnRestoreA, 5, 1, Qt::AlignRight);

    ImagePage = new QTabWidget;
    ImagePage->setObjectName(cameraIndex == 0 ? "ImagePage" : "ImagePage1");
    ImagePage->addTab(quality, QStringLiteral("Quality"));
    ImagePage->addTab(colour, QStringLiteral("Colour"));

    btnSnapNow = new QPushButton(QStringLiteral("Snapshot Now"));
    btnSnapNow->setObjectName(CameraControlName("btnSnapNow", cameraIndex));
    btnCapture = new QPushButton(QStringLiteral("Start Capture"));
    btnCapture->setObjectName(CameraControlName("btnCapture", cameraIndex));
    btnArchive = new QPushButton(QStringLiteral("Archive"));
    btnArchive->setObjectName(CameraControlName("btnArchive", cameraIndex));
    // The three action buttons start disabled; this constructor never enables them.
    btnSnapNow->setEnabled(false);
    btnCapture->setEnabled(false);
    btnArchive->setEnabled(false);

    CountdownPanel = new QLabel;
    CountdownPanel->setObjectName(cameraIndex == 0 ? "CountdownPanel" : "CountdownPanel1");
    CountdownPanel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    CountdownPanel->setFrameShape(QFrame::StyledPanel);
    // As wide as its widest text from the start: no countdown or reason
    // moves the buttons beside it.
    int countdownWidth = 90;
    // Example: if "999999999 sec." is the widest text at 120 pixels, the panel is fixed at 136
    // pixels. With small fonts it never goes below 90.
    for (const char* text : {"999999999 sec.", "999999 mSec", kNoPictureCountdown, kLostCameraCountdown})
        countdownWidth = std::max(countdownWidth, CountdownPanel->fontMetrics().horizontalAdvance(
                                                      QString::fromUtf8(text)) + 16);
    CountdownPanel->setFixedWidth(countdownWidth);
    FileSizeLabel = new QLabel;
    FileSizeLabel->setObjectName(cameraIndex == 0 ? "FileSizeLabel" : "FileSizeLabel1");
    // A long failure text must not widen the window: it wraps instead.
    FileSizeLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    FileSizeLabel->setWordWrap(true);
    FileSizeLabel->setTextFormat(Qt::PlainText);
    // Room for two lines from the start: a failure that wraps never grows
    // the page (which would bring a scroll bar and move every control). The
    // tool tip holds a reason longer than that.
    FileSizeLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Example: with a line spacing of 17 pixels, the label is 36 pixels high.
    FileSizeLabel->setFixedHeight(2 * FileSizeLabel->fontMetrics().lineSpacing() + 2);

    Adjustments = new QWidget;
    // The tabs and the file-size row share one widget with no margins, so the compact view can
    // take them away as one.
    auto* adjustments = Adjustments;
    auto* adjustmentsLayout = new QVBoxLayout(adjustments);
    adjustmentsLayout->setContentsMargins(0, 0, 0, 0);
    adjustmentsLayout->addWidget(ImagePage);
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(new QLabel(QStringLiteral("File size:")), 0, Qt::AlignTop);
    sizeRow->addWidget(FileSizeLabel, 1);
    adjustmentsLayout->addLayout(sizeRow);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnSnapNow);
    buttons->addWidget(btnCapture);
    buttons->addWidget(btnArchive);
    buttons->addWidget(CountdownPanel);

    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    // The picture keeps its fixed size, centred across the page. The final stretch holds
    // everything at the top when the page is taller than its content.
    layout->addWidget(Picture, 0, Qt::AlignHCenter);
    layout->addLayout(buttons);
    layout->addWidget(adjustments);
    layout->addStretch(1);
    Scroll = MakeScrollPage(this, content, true);

    BindSlider(tbQuality, c.Quality);
    BindSlider(tbSharpen, c.Sharpness);
    BindSlider(tbZoom, c.Zoom);
    BindSlider(tbContrast, c.Contrast);
    BindSlider(tbBright, c.Brightness);
    BindSlider(tbRed, c.Red);
    BindSlider(tbGreen, c.Green);
    BindSlider(tbBlue, c.Blue);
    BindCheck(cbMono, c.Mono);
    // The stored tab is chosen before the handler is connected, so restoring it does not write the
    // index back.
    ImagePage->setCurrentIndex(c.ImagePageIndex);
    // Any index other than 0, including -1 when no tab is current, is stored as 1.
    connect(ImagePage, &QTabWidget::currentChanged, this,
            [&c](int index) { c.ImagePageIndex = index == 0 ? 0 : 1; });
}

void TSnapshotPage::ShowSizeLine(const QString& text, bool problem) {
    // A path has no blanks to wrap at: a zero-width space after each slash
    // gives it places to break.
    QString shown = text;
    shown.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
    FileSizeLabel->setText(shown);
    FileSizeLabel->setToolTip(text);
    // An empty style sheet returns the label to its normal colour after a red problem line.
    FileSizeLabel->setStyleSheet(problem ? QStringLiteral("color: red;") : QString());
}
