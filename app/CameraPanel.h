#pragma once

#include <QLabel>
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
    void ReportMissingFileName() override;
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
    void edFileNameChange();
    void edLightFileChange();
    void spinLightChange();
    void rbTimesClick();

    int CameraIndex_;
    TCameraChannel& Channel_;
    TGeneralSettings& General_;
    bool MessageOpen_ = false;
    bool OutputFailureReported_ = false;
    std::function<void(const QString&)> ShowMessage_;
    std::optional<TPublishStatus> LastPublishStatus_;
};
