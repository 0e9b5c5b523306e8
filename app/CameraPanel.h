#pragma once

#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTabWidget>
#include <QWidget>
#include <functional>
#include <optional>

#include "ConfigurePage.h"
#include "ExtrasPage.h"
#include "PreviewFrame.h"
#include "PublishWorker.h"
#include "SnapshotHost.h"
#include "SnapshotPage.h"
#include "StatusLine.h"

// One camera's side of the main window: its title bar and its pages
// "  Preview  ", "Snapshot", "Configure" and "Extras". It shows what the snapshot cycle
// reports and keeps the controls that depend on other controls in step.
class TCameraPanel : public QWidget, public ISnapshotView {
    Q_OBJECT
public:
    TCameraPanel(int cameraIndex, TCameraChannel& channel, TGeneralSettings& general,
                 QWidget* parent = nullptr);

    int CameraIndex() const { return CameraIndex_; }
    bool ConfigurePageShown() const { return Pages->currentWidget() == Configure; }
    bool PreviewPageShown() const { return Pages->currentWidget() == PreviewPage; }
    void ShowPicture() { Snapshot->Picture->SetPicture(Channel_.Frame); }
    void ApplyPlacement();
    void SetBorderColour(const QColor& colour);
    void SetTitle(const QString& title) { TitleBar->setText(title); }
    void SetTabsHidden(bool hidden);
    void SetHintsShown(bool shown);
    void SetSourceChosen();
    void HideCountdownCaption();
    // "Time to next snapshot:" before the countdown, once capture starts.
    void ShowCountdownCaption() { SourceLabel->show(); }
    void SetCountdownText(const QString& text);
    // "12 seconds." beside "Time to next snapshot:" while capture has never
    // run, once a source is chosen.
    void ShowCountdownBeforeStart();
    // Why the chosen source delivers nothing, in red on a line of its own
    // under the countdown; an empty text takes it away.
    void ShowSourceProblem(const QString& text);
    // "Published 14:02:05", or the failure in red.
    void ShowPublishStatus(const TPublishStatus& status);
    // The status again, naming the camera in the two-camera view.
    void RefreshPublishStatus();

    // ISnapshotView
    void PictureChanged() override { ShowPicture(); }
    void ShowLightLevel(int readout) override;
    void ShowAlternativeStatus(const std::string& text) override;
    void SetQualityControlsEnabled(bool enabled) override;
    void ShowFileSize(const std::string& text) override;
    void ShowPreviewLabel(const std::string& text) override;
    void SetArchiveButtonEnabled(bool enabled) override;
    void ShowStampProblem(const std::string& reason) override;
    // Said once in a box for an empty name, and kept on the size line until
    // the name changes; timer ticks add nothing.
    void ReportMissingFileName() override;
    // Start pressed without a name: the box each time (one at a time).
    void ReportMissingFileNameOnStart();
    void ReportNoOutputFormat(const std::string& reason) override;
    void ReportWriteError(const std::string& message) override;
    void WriteFailedQuietly(const std::string& message) override;
    void ReportAlternativeFailure(const std::string& reason) override;
    void SwitchFastUpdateOff() override { emit fastUpdateOffRequested(); }

    // Where messages go (the form shows them in a box, tests record them).
    void SetMessageHandler(std::function<void(const QString&)> show) { ShowMessage_ = std::move(show); }

    QLabel* TitleBar;
    QTabWidget* Pages;     // Cam0Page / Cam1Page
    QWidget* PreviewPage;
    TScrollPage* PreviewScroll;
    TPreviewFrame* PreviewFrame;
    QLabel* SourceLabel;
    QLabel* CountdownLabel;
    QLabel* ProblemLabel;  // the source's problem, apart from the countdown
    // A failed upload, in red under the source's problem, until an upload
    // succeeds or publishing is switched off.
    QLabel* PublishProblemLabel;
    QLabel* StampProblemLabel;  // characters of the stamp that no font draws
    QLabel* StampLabel;
    TSnapshotPage* Snapshot;
    TConfigurePage* Configure;
    TExtrasPage* Extras;  // tsExtras / tsExtras1
    // lbPublishStatus / lbPublishStatus1: hidden until something is published,
    // its line kept free from the start.
    TStatusLine* PublishStatus;

signals:
    void fastUpdateOffRequested();

private:
    // Every format alike: the size line turns into the failure, in red, and
    // one box tells of it until a write succeeds again.
    void ReportOutputFailure(const std::string& message);
    // One box at a time, never modal: the window, its close box included,
    // stays usable while it is open.
    void Tell(const QString& text, bool failure);
    // What the size line shows in red, so that a new name takes it away.
    enum class TSizeLineProblem { None, MissingName, NoFormat, WriteFailed };
    void ShowSizeLineProblem(const QString& text, TSizeLineProblem problem);
    void edFileNameChange();
    void edLightFileChange();
    void spinLightChange();
    void rbTimesClick();

    int CameraIndex_;
    TCameraChannel& Channel_;
    TGeneralSettings& General_;
    QPointer<QMessageBox> OpenBox_;
    bool MissingNameTold_ = false;
    bool SourceChosen_ = false;
    bool OutputFailureReported_ = false;
    TSizeLineProblem SizeLineProblem_ = TSizeLineProblem::None;
    std::function<void(const QString&)> ShowMessage_;
    std::optional<TPublishStatus> LastPublishStatus_;
};
