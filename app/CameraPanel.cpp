/*
 * Builds one camera's area in the main window: a title bar for the compact view, tabs for Preview,
 * Snapshot, Configure and Extras, and a publish status line beneath them. The preview page stacks
 * the picture frame, the stamp label, the countdown row and three red problem lines. Report
 * methods put problems on the Snapshot page's size line and raise at most one non-modal message
 * box at a time, with flags that stop repeated timer ticks from reporting the same problem again;
 * ShowFileSize clears those flags. Handlers on the Configure page keep the alternative picture's
 * hint, the light step and the threshold or hours rows in step with the channel.
 */
#include "CameraPanel.h"

#include <QApplication>
#include <QLayout>
#include <QMessageBox>
#include <QTabBar>
#include <QVBoxLayout>
#include <filesystem>

#include "AlternativeImage.h"
#include "CameraConstants.h"
#include "CaptureScheduler.h"
#include "ControlBinding.h"
#include "OutputStep.h"
#include "ScrollPage.h"

// Object names differ between the cameras, mostly by a trailing "1" for camera 2, so each control
// can be found by name. Only camera 1's Extras page is given the general settings.
TCameraPanel::TCameraPanel(int i, TCameraChannel& c, TGeneralSettings& g, QWidget* parent)
    : QWidget(parent), CameraIndex_(i), Channel_(c), General_(g) {
    setObjectName(i == 0 ? "CameraPanel" : "CameraPanel1");
    TitleBar = new QLabel(i == 0 ? "Camera 1" : "Camera 2");
    TitleBar->setObjectName(i == 0 ? "TitleBar" : "TitleBar1");
    TitleBar->setFixedHeight(41);
    TitleBar->setAlignment(Qt::AlignCenter);
    TitleBar->setFrameShape(QFrame::Panel);
    TitleBar->setFrameShadow(QFrame::Raised);
    // Hidden in the tabbed view; SetTabsHidden shows it in place of the tab bar.
    TitleBar->hide();

    PreviewPage = new QWidget;
    PreviewPage->setObjectName(i == 0 ? "tsPreview" : "tsPreview1");
    PreviewFrame = new TPreviewFrame;
    PreviewFrame->setObjectName(i == 0 ? "PreviewFrame" : "PreviewFrame1");
    SourceLabel = new QLabel(QStringLiteral("Select a video source"));
    SourceLabel->setObjectName(i == 0 ? "SourceLabel" : "SourceLabel1");
    SourceLabel->setStyleSheet(QStringLiteral("color: red;"));
    CountdownLabel = new QLabel;
    CountdownLabel->setObjectName(i == 0 ? "CountdownLabel" : "CountdownLabel1");
    // An ignored width lets a long countdown text be cut instead of widening the row.
    CountdownLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    ProblemLabel = new QLabel;
    ProblemLabel->setObjectName(CameraControlName("ProblemLabel", i));
    ProblemLabel->setStyleSheet(QStringLiteral("color: red;"));
    ProblemLabel->setWordWrap(true);
    // A long reason wraps within the page instead of widening the window.
    ProblemLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    ProblemLabel->setTextFormat(Qt::PlainText);
    ProblemLabel->hide();
    PublishProblemLabel = new QLabel;
    PublishProblemLabel->setObjectName(CameraControlName("PublishProblemLabel", i));
    PublishProblemLabel->setStyleSheet(QStringLiteral("color: red;"));
    PublishProblemLabel->setWordWrap(true);
    PublishProblemLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    PublishProblemLabel->setTextFormat(Qt::PlainText);
    PublishProblemLabel->hide();
    StampProblemLabel = new QLabel;
    StampProblemLabel->setObjectName(CameraControlName("StampProblemLabel", i));
    StampProblemLabel->setStyleSheet(QStringLiteral("color: red;"));
    StampProblemLabel->setWordWrap(true);
    StampProblemLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    StampProblemLabel->setTextFormat(Qt::PlainText);
    StampProblemLabel->hide();
    StampLabel = new QLabel;
    StampLabel->setObjectName(i == 0 ? "StampLabel" : "StampLabel1");
    StampLabel->setAlignment(Qt::AlignCenter);
    StampLabel->setFixedWidth(380);
    StampLabel->setTextFormat(Qt::PlainText);  // the user's text, as in the stamp
    // Camera 1's stamp label stays hidden until ShowPreviewLabel is first called, while camera 2's
    // is visible from the start.
    if (i == 0) StampLabel->hide();
    auto* previewContent = new QWidget;
    auto* previewLayout = new QVBoxLayout(previewContent);
    previewLayout->addWidget(PreviewFrame, 0, Qt::AlignHCenter);
    previewLayout->addWidget(StampLabel, 0, Qt::AlignHCenter);
    auto* countdownRow = new QHBoxLayout;
    countdownRow->addWidget(SourceLabel);
    countdownRow->addWidget(CountdownLabel, 1);
    previewLayout->addLayout(countdownRow);
    previewLayout->addWidget(ProblemLabel);
    previewLayout->addWidget(PublishProblemLabel);
    previewLayout->addWidget(StampProblemLabel);
    previewLayout->addStretch(1);
    PreviewScroll = MakeScrollPage(PreviewPage, previewContent, true);

    Snapshot = new TSnapshotPage(i, c);
    Snapshot->setObjectName(i == 0 ? "tsSavedShot" : "tsSavedShot1");
    Configure = new TConfigurePage(i, c);
    Configure->setObjectName(i == 0 ? "tsConfigure" : "tsConfigure1");
    Extras = new TExtrasPage(i, c, i == 0 ? &g : nullptr);

    Pages = new QTabWidget;
    Pages->setObjectName(i == 0 ? "Cam0Page" : "Cam1Page");
    Pages->addTab(PreviewPage, QStringLiteral("  Preview  "));
    Pages->addTab(Snapshot, QStringLiteral("Snapshot"));
    Pages->addTab(Configure, QStringLiteral("Configure"));
    Pages->addTab(Extras, QStringLiteral("Extras"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(TitleBar);
    layout->addWidget(Pages);
    PublishStatus = new TStatusLine;
    PublishStatus->setObjectName(CameraControlName("lbPublishStatus", i));
    PublishStatus->hide();
    layout->addWidget(PublishStatus);

    connect(Configure->edFileName, &QLineEdit::textChanged, this, [this] { edFileNameChange(); });
    // Without a destination nothing is published, and no old failure stays.
    connect(Extras->Publish->edPublishTo, &QLineEdit::textChanged, this, [this](const QString& to) {
        if (to.isEmpty()) PublishProblemLabel->hide();
    });
    connect(Configure->edLightFile, &QLineEdit::textChanged, this, [this] { edLightFileChange(); });
    connect(Configure->spinLight, &QSpinBox::valueChanged, this, [this] { spinLightChange(); });
    for (QRadioButton* b : {Configure->rbDark, Configure->rbLight, Configure->rbTimes})
        connect(b, &QRadioButton::toggled, this, [this] { rbTimesClick(); });
    // These run once now so the alternative hint, the light step and the visible rows match the
    // channel before the first edit.
    edLightFileChange();
    spinLightChange();
    rbTimesClick();
}

void TCameraPanel::ApplyPlacement() {
    // The preview frame and the snapshot picture get the same view offset and capture size, so the
    // two stay in step.
    PreviewFrame->Place(Channel_.ViewLeft, Channel_.ViewTop, Channel_.CaptureWidth,
                        Channel_.CaptureHeight);
    Snapshot->Picture->SetPlacement(Channel_.ViewLeft, Channel_.ViewTop, Channel_.CaptureWidth,
                                    Channel_.CaptureHeight);
}

void TCameraPanel::SetBorderColour(const QColor& colour) {
    PreviewFrame->SetBorderColour(colour);
    Snapshot->Picture->SetBorderColour(colour);
}

void TCameraPanel::SetTabsHidden(bool hidden) {
    // The title bar stands in for the tab bar, so exactly one of the two is visible.
    TitleBar->setVisible(hidden);
    Pages->tabBar()->setVisible(!hidden);
    // The compact view ends below the picture and its buttons: the
    // adjustments go, and the pages that cannot be in front then (Configure,
    // General, Extras) are out of the way. Their width still counts, so the
    // window keeps its width in the compact view.
    Snapshot->Adjustments->setVisible(!hidden);
    const QSizePolicy::Policy height = hidden ? QSizePolicy::Ignored : QSizePolicy::Preferred;
    for (int page = 0; page < Pages->count(); ++page) {
        QWidget* widget = Pages->widget(page);
        // Preview and Snapshot stay reachable; every other tab is hidden and its height no longer
        // counts.
        if (widget == PreviewPage || widget == Snapshot) continue;
        Pages->setTabVisible(page, !hidden);
        widget->setSizePolicy(QSizePolicy::Preferred, height);
    }
    // Those pages are hidden, so their change reaches no layout by itself.
    if (QLayout* stack = PreviewPage->parentWidget()->layout()) stack->invalidate();
    Pages->updateGeometry();
}

void TCameraPanel::SetHintsShown(bool shown) {
    // Each hinted widget keeps its hint in the list. Hiding hints sets an empty tool tip, and
    // showing them puts the hint back.
    for (auto& [widget, hint] : Snapshot->Hinted) widget->setToolTip(shown ? hint : QString());
}

void TCameraPanel::SetSourceChosen() {
    Snapshot->btnCapture->setEnabled(true);
    Snapshot->btnSnapNow->setEnabled(true);
    SourceLabel->setStyleSheet(QStringLiteral("color: black;"));
    SourceLabel->setText(QStringLiteral("Time to next snapshot:"));
    SourceLabel->show();
    // From now on ShowCountdownBeforeStart may update the countdown.
    SourceChosen_ = true;
    CountdownLabel->setText(QString::fromStdString(SecondsText(Channel_.SnapshotCountdown)));
}

void TCameraPanel::ShowSourceProblem(const QString& text) {
    ProblemLabel->setText(text);
    // An empty text clears the line and hides it.
    ProblemLabel->setVisible(!text.isEmpty());
}

void TCameraPanel::HideCountdownCaption() {
    SourceLabel->hide();
    CountdownLabel->clear();
}

void TCameraPanel::ShowCountdownBeforeStart() {
    // Before a source is chosen, the row shows no countdown at all.
    if (!SourceChosen_) return;
    CountdownLabel->setText(QString::fromStdString(SecondsText(Channel_.SnapshotCountdown)));
}

void TCameraPanel::SetCountdownText(const QString& text) {
    CountdownLabel->setText(text);
    // The same text goes to the preview row and to the Snapshot page.
    Snapshot->CountdownPanel->setText(text);
}

void TCameraPanel::ShowLightLevel(int readout) {
    Configure->LightReadout->setText(QString::number(readout));
}

void TCameraPanel::ShowAlternativeStatus(const std::string& text) {
    Configure->AlternativeStatus->setText(QString::fromStdString(text));
    // A plain status removes any reason a failure left in the tool tip.
    Configure->AlternativeStatus->setToolTip({});
}

// The picture is there but cannot be used (a named pipe, a damaged file):
// the status says so, and its tool tip says why. The next cycle tries again.
void TCameraPanel::ReportAlternativeFailure(const std::string& reason) {
    Configure->AlternativeStatus->setText(QString::fromStdString(kAlternativeUnavailable));
    Configure->AlternativeStatus->setToolTip(QString::fromStdString(reason));
}

void TCameraPanel::SetQualityControlsEnabled(bool enabled) {
    Snapshot->tbQuality->setEnabled(enabled);
    Snapshot->QualityLabel->setEnabled(enabled);
}

void TCameraPanel::ShowFileSize(const std::string& text) {
    Snapshot->ShowSizeLine(QString::fromStdString(text), false);
    // A good size line ends any problem state, so the next write failure is reported in a box
    // again.
    SizeLineProblem_ = TSizeLineProblem::None;
    OutputFailureReported_ = false;
}

void TCameraPanel::ShowSizeLineProblem(const QString& text, TSizeLineProblem problem) {
    Snapshot->ShowSizeLine(text, true);
    SizeLineProblem_ = problem;
}

void TCameraPanel::ShowPreviewLabel(const std::string& text) {
    StampLabel->setText(QString::fromStdString(text));
    StampLabel->show();
}

void TCameraPanel::ShowStampProblem(const std::string& reason) {
    const QString text =
        reason.empty() ? QString() : QStringLiteral("Stamp: ") + QString::fromStdString(reason);
    // Repeating the same reason changes nothing, so repeated cycles do not keep resetting the
    // label. An empty reason hides it.
    if (text == StampProblemLabel->text()) return;
    StampProblemLabel->setText(text);
    StampProblemLabel->setVisible(!text.isEmpty());
}

void TCameraPanel::SetArchiveButtonEnabled(bool enabled) {
    Snapshot->btnArchive->setEnabled(enabled);
}

// The problem is shown on the size line every time, but reported in a box only until
// edFileNameChange resets MissingNameTold_.
void TCameraPanel::ReportMissingFileName() {
    const QString text = QString::fromStdString(MissingFileNameMessage(ConfigurePageShown()));
    ShowSizeLineProblem(text, TSizeLineProblem::MissingName);
    // With the fast update every tick runs into it: said once per empty name.
    if (MissingNameTold_) return;
    MissingNameTold_ = true;
    Tell(text, false);
}

// Unlike ReportMissingFileName, a press of Start is always reported, and it marks the name as
// reported for the ticks that follow.
void TCameraPanel::ReportMissingFileNameOnStart() {
    const QString text = QString::fromStdString(MissingFileNameMessage(ConfigurePageShown()));
    ShowSizeLineProblem(text, TSizeLineProblem::MissingName);
    MissingNameTold_ = true;
    Tell(text, false);
}

void TCameraPanel::ReportNoOutputFormat(const std::string& reason) {
    // The line reads the output file name, a colon and the reason.
    ShowSizeLineProblem(
        TextFromBytes(Channel_.OutputFile) + QStringLiteral(": ") + QString::fromStdString(reason),
        TSizeLineProblem::NoFormat);
}

void TCameraPanel::Tell(const QString& text, bool failure) {
    if (OpenBox_) return;  // timer ticks go on while it is open
    // Every reported message beeps, whether it goes to the hook or to a box.
    QApplication::beep();
    // When ShowMessage_ is set, it receives the text instead of a box being shown.
    if (ShowMessage_) {
        ShowMessage_(text);
        return;
    }
    // The box is non-modal, takes the window's title, is parented to the window and deletes itself
    // when closed.
    auto* box = new QMessageBox(failure ? QMessageBox::Critical : QMessageBox::Information,
                                window()->windowTitle(), text, QMessageBox::Ok, window());
    box->setObjectName(QStringLiteral("PanelMessage"));
    box->setWindowModality(Qt::NonModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    OpenBox_ = box;
    box->show();
}

void TCameraPanel::ReportWriteError(const std::string& message) { ReportOutputFailure(message); }

void TCameraPanel::WriteFailedQuietly(const std::string& message) { ReportOutputFailure(message); }

void TCameraPanel::ReportOutputFailure(const std::string& message) {
    // Before the first frame there is nothing to write, and nothing failed.
    if (Channel_.Frame.IsEmpty()) return;
    const QString reason = QString::fromStdString(message);
    // A message that already starts with "Cannot write" is used as it is; any other is wrapped.
    // For example, "disk full" for out.jpg becomes "Cannot write out.jpg: disk full".
    const QString text = reason.startsWith(QLatin1String("Cannot write"))
                             ? reason
                             : QStringLiteral("Cannot write %1: %2")
                                   .arg(TextFromBytes(Channel_.OutputFile), reason);
    ShowSizeLineProblem(text, TSizeLineProblem::WriteFailed);
    // Timer ticks go on failing while the box is open: one box is enough.
    if (OutputFailureReported_) return;
    OutputFailureReported_ = true;
    Tell(text, true);
}

void TCameraPanel::edFileNameChange() {
    // A new name is a new question: an empty one is told again, and what the
    // line said about the old name goes.
    MissingNameTold_ = false;
    // Only the name-related problems are cleared here; a write failure stays on the line until a
    // size is shown.
    if (SizeLineProblem_ == TSizeLineProblem::MissingName ||
        SizeLineProblem_ == TSizeLineProblem::NoFormat) {
        Snapshot->ShowSizeLine(QString(), false);
        SizeLineProblem_ = TSizeLineProblem::None;
    }
    // An unknown extension on a non-empty name is reported on the size line at once, while an
    // empty name is left to the start and the cycle.
    const TImageFormat format = OutputFormatForFile(Channel_.OutputFile);
    if (format == TImageFormat::None && !Channel_.OutputFile.empty())
        ReportNoOutputFormat(NoOutputFormatReason(Channel_.OutputFile));
    if (format == TImageFormat::Wmf) return;  // the cycle decides for ".wmf"
    // QualityControlsEnabledFor may give no answer, and then the quality controls keep their
    // state.
    if (const auto enabled = QualityControlsEnabledFor(format)) SetQualityControlsEnabled(*enabled);
}

void TCameraPanel::edLightFileChange() {
    const std::string& file = Channel_.AlternativeFile;
    std::error_code error;
    // The error_code overloads turn an unreadable path into "not usable" instead of an exception.
    const bool usable = !file.empty() && std::filesystem::is_regular_file(file, error);
    Configure->AlternativeGroup->setEnabled(usable);
    // Grey options need a reason beside them.
    QString why;
    // The reasons are tried in order: no file chosen, the camera's own output that does not exist
    // yet, something that is not a regular file, and nothing at the path. A usable file leaves why
    // empty, which hides the hint and clears the tool tip.
    if (file.empty())
        why = QStringLiteral(
            "No alternative picture is chosen: choose one with Browse... to use it.");
    else if (!usable && file == Channel_.OutputFile)
        why = QStringLiteral(
            "This is the camera's own output file, and there is none yet: choose "
            "another picture with Browse... to use it.");
    else if (!usable && std::filesystem::exists(file, error))
        why = QStringLiteral("This is not a picture file: choose one with Browse... to use it.");
    else if (!usable)
        why = QStringLiteral(
            "There is no file at this path: choose a picture with Browse... to use it.");
    Configure->AlternativeHint->setText(why);
    Configure->AlternativeHint->setVisible(!why.isEmpty());
    Configure->AlternativeGroup->setToolTip(why);
}

void TCameraPanel::spinLightChange() {
    // The spin box's step depends on the current threshold, so it is recomputed on every change.
    Configure->spinLight->setSingleStep(LightThresholdStep(Channel_.LightThreshold));
}

void TCameraPanel::rbTimesClick() {
    // The hours cover the threshold and the readout completely.
    const bool hours = Configure->rbTimes->isChecked();
    // Exactly one of the threshold row and the hours group is visible.
    Configure->ThresholdRow->setVisible(!hours);
    Configure->HoursGroup->setVisible(hours);
}

void TCameraPanel::ShowPublishStatus(const TPublishStatus& status) {
    // The status is kept so RefreshPublishStatus can rebuild the line later without a new status.
    LastPublishStatus_ = status;
    // A failure stays on the panel, as a lost camera does, until an upload
    // succeeds; a copy dropped from the queue is no upload either way.
    if (status.Ok) {
        PublishProblemLabel->hide();
    } else if (!status.Dropped) {
        PublishProblemLabel->setText(QString::fromStdString(PublishStatusText(status)));
        PublishProblemLabel->show();
    }
    // The status line turns red for any status that is not Ok, including dropped copies.
    PublishStatus->setStyleSheet(status.Ok ? QString() : QStringLiteral("color: red;"));
    PublishStatus->show();
    RefreshPublishStatus();
}

void TCameraPanel::RefreshPublishStatus() {
    // Before the first status there is nothing to show.
    if (!LastPublishStatus_) return;
    // Side by side, the two lines look alike: each says whose it is.
    const QString camera = General_.CameraCount == 2
                               ? QString::fromLatin1(CameraConstants(CameraIndex_).Name) + ": "
                               : QString();
    // With two cameras, the camera's name prefixes the text; with one camera, the text stands
    // alone.
    PublishStatus->SetStatus(camera + QString::fromStdString(PublishStatusText(*LastPublishStatus_)));
}
