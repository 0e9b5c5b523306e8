/*
 * Connects one camera's channel, panel, video source and the form's services to the shared
 * snapshot cycle. The constructor fills the TSnapshotContext callbacks through which
 * RunSnapshotCycle grabs frames, archives and reports written files. It also builds a publisher
 * whose status goes to the stderr log, the panel and a signal. A 10 ms precise fast timer and the
 * one-second capture timer both end in RunCycle; the capture timer goes through CaptureTick, which
 * also yields the countdown text. Controls, picture gestures and the Extras page's publish group
 * are wired here too, and the destructor unhooks the source listener and the publish group.
 */
#include "CameraController.h"

#include <QApplication>
#include <QMessageBox>
#include <QSignalBlocker>
#include <cstdio>
#include <filesystem>

#include "CaptureScheduler.h"
#include "CameraConstants.h"
#include "OutputFileRemoval.h"
#include "SnapshotCycle.h"

TCameraController::TCameraController(int index, TCameraChannel& channel,
                                     TGeneralSettings& general, TCameraPanel& panel,
                                     IFormServices& form, std::unique_ptr<IVideoSource> source,
                                     TClock clock)
    : Index_(index),
      Channel_(channel),
      General_(general),
      Panel_(panel),
      Form_(form),
      Source_(std::move(source)),
      Context_{index, channel, general, panel, {}, {}, std::move(clock), nullptr, {}, {}, {}, {}},
      Publisher_(channel.Publish, this, [this](const TPublishStatus& status) {
          // Camera numbers in the log count from 1, so Index_ 0 is logged as camera 1.
          if (status.Dropped)  // for the log too: the line on the panel is soon replaced
              std::fprintf(stderr, "fotello: camera %d: %s\n", Index_ + 1, PublishStatusText(status).c_str());
          Panel_.ShowPublishStatus(status);
          emit publishFinished(PublishStatusText(status));
      }) {
    // Each written output goes to the publisher first and is then announced by outputWritten.
    Context_.Written = [this](const std::string& path) {
        Publisher_.OutputWritten(path);
        emit outputWritten(path);
    };
    // "Archive a copy every N minutes": the live snapshot just written.
    Context_.LiveWritten = [this] {
        // Due is given the channel's setting, now, the archive folder and the camera number. Only
        // when it agrees is the copy stamped and made.
        const TLocalTime now = Context_.Clock();
        if (!AutoArchive_.Due(Channel_.AutoArchive, now, General_.ArchiveFolder, Index_ + 1)) return;
        AutoArchive_.Copied(now);
        Form_.ArchiveTimed(Index_, Channel_.Frame);
    };
    Context_.GrabAtSize = [this](TFrameBitmap& frame, int width, int height) {
        // The grab result is kept in LastGrabOk_, which CaptureTimedOut reads after the cycle to
        // detect a countdown tick that saved no frame.
        return LastGrabOk_ = Source_->GrabFrameAtSize(frame, width, height);
    };
    Context_.SourceLost = [this] { return Source_->IsLost(); };
    // Problem texts go straight to the panel's red problem line, and an empty text hides that
    // line.
    Source_->SetProblemListener(
        [this] { Panel_.ShowSourceProblem(QString::fromStdString(Source_->ProblemText())); });
    Context_.Archive = [this](const TFrameBitmap& picture, int prefix) {
        return Form_.Archive(Index_, picture, prefix);
    };
    // Timers wait for the event loop; a late tick is delivered once, never queued twice.
    FastTimer_.setTimerType(Qt::PreciseTimer);
    FastTimer_.setInterval(10);
    CaptureTimer_.setInterval(1000);
    connect(&FastTimer_, &QTimer::timeout, this, [this] { RunCycle(TCycleSender::FastUpdateTimer); });
    connect(&CaptureTimer_, &QTimer::timeout, this, [this] { CaptureTimedOut(); });
    ConnectControls();
    ConnectGestures();
    connect(Panel_.Extras->Publish, &TPublishGroup::secretChanged, this,
            [this](const std::string& secret) {
                // An empty secret is stored too, but it leaves the hold as it was.
                Publisher_.SetSecret(secret);
                // Typed into the group instead of the start's question: it goes now.
                if (!secret.empty()) Publisher_.Hold(false);
            });
    Panel_.Extras->Publish->UsePublisher(&Publisher_);
    Panel_.Extras->Publish->LoadSecret();
}

TCameraController::~TCameraController() {
    Source_->SetProblemListener(nullptr);  // closing the source must not reach the panel
    // The publish group is told to forget the publisher, which is destroyed with this object.
    Panel_.Extras->Publish->UsePublisher(nullptr);
    FastTimer_.stop();
    CaptureTimer_.stop();
}

void TCameraController::RunCycle(TCycleSender sender) {
    // SourceActive is refreshed before each cycle so the cycle sees the source as it is now.
    Channel_.SourceActive = Source_->IsActive();
    RunSnapshotCycle(Context_, sender);
    emit cycleFinished();
}

void TCameraController::btnCaptureClick() {
    TSnapshotPage& page = *Panel_.Snapshot;
    // The button's caption is the capture state here: any caption other than kStopCapture means
    // start.
    if (page.btnCapture->text() != kStopCapture) {
        // Capture never starts without an output file name. The panel reports the missing name and
        // the timer stays off.
        if (Channel_.OutputFile.empty()) {
            Panel_.ReportMissingFileNameOnStart();
            return;
        }
        EnableTimer(CaptureTimer_, true);
        CaptureStartedOnce_ = true;
        page.btnCapture->setText(kStopCapture);
        Panel_.ShowCountdownCaption();
        Form_.SetWindowCaption(kRunningWindowCaption);
    } else {
        // When stopping, the output may be removed and the timer stops. The window title loses its
        // running mark only if the other camera, 1 - Index_, is not capturing either; for camera 0
        // that asks about camera 1, and the other way round.
        if (Channel_.DeleteOnCaptureStop) RemoveOutputFile(Channel_.OutputFile);
        EnableTimer(CaptureTimer_, false);
        page.btnCapture->setText(kStartCapture);
        // "[Running]" says that a camera captures, not that one is open.
        if (!Form_.CaptureRunning(1 - Index_)) Form_.SetWindowCaption(kWindowCaption);
        Panel_.HideCountdownCaption();
    }
    // The state is read back from the timer, so the channel and CaptureRunning() agree.
    Channel_.CaptureRunning = CaptureTimer_.isActive();
    const bool idle = !Channel_.CaptureRunning;
    Panel_.Configure->edFileName->setEnabled(idle);
    Panel_.Configure->btnBrowse->setEnabled(idle);
    Panel_.Configure->spinLight->setEnabled(idle);
    // Only camera 2 greys its Archive button while capturing.
    if (Index_ == 1) page.btnArchive->setEnabled(idle);
    emit captureSwitched();
}

// A stopped camera returns at once and leaves reason untouched. Reason must be valid when capture
// runs, because the lost case writes through it.
TCameraState TCameraController::State(std::string* reason) const {
    if (!Channel_.CaptureRunning) return TCameraState::Stopped;
    if (Source_->IsActive() && Source_->IsLost()) {
        *reason = Source_->ProblemText();
        // An empty problem text gets a fixed fallback, so a lost camera always has a reason.
        if (reason->empty()) *reason = "no picture from the camera";
        return TCameraState::Lost;
    }
    return Channel_.AltPictureWritten ? TCameraState::Alternative : TCameraState::Running;
}

void TCameraController::CaptureTimedOut() {
    std::string text =
        CaptureTick(Channel_, General_, [this] { RunCycle(TCycleSender::MainWindow); });
    // No frame, no snapshot: the line must not tick on as if it saved.
    if (Source_->IsActive() && !LastGrabOk_) {
        // The lost-camera text needs all three conditions: the alternative is wanted, it was
        // written, and the source is lost. Any other missing frame gets the no-picture text.
        const bool standsIn = Channel_.AlternativeWhenLost && Channel_.AltPictureWritten && Source_->IsLost();
        text = standsIn ? kLostCameraCountdown : kNoPictureCountdown;
    }
    Panel_.SetCountdownText(QString::fromStdString(text));
}

void TCameraController::spinIntervalChange() {
    // A countdown that never ran is the interval's: a new interval counts at
    // once. Once capture has run, the countdown runs out first.
    if (CaptureStartedOnce_) return;
    Channel_.SnapshotCountdown = Channel_.Interval;
    Panel_.ShowCountdownBeforeStart();
}

void TCameraController::btnArchiveClick() {
    // Camera 2 takes a fresh snapshot first, while camera 1 archives the frame it already holds.
    if (Index_ == 1) RunCycle(TCycleSender::MainWindow);
    Form_.Archive(Index_, Channel_.Frame, 0);
}

void TCameraController::btnRestoreClick() {
    TSnapshotPage& page = *Panel_.Snapshot;
    // A default-constructed channel supplies the defaults. Each slider whose value actually
    // changes runs a cycle through its valueChanged, and one more cycle follows at the end.
    const TCameraChannel defaults;
    page.tbQuality->setValue(defaults.Quality);
    page.tbSharpen->setValue(defaults.Sharpness);
    page.tbZoom->setValue(defaults.Zoom);
    RunCycle(TCycleSender::MainWindow);
}

void TCameraController::btnRestoreAClick() {
    TSnapshotPage& page = *Panel_.Snapshot;
    const TCameraChannel defaults;
    page.tbRed->setValue(defaults.Red);
    page.tbBlue->setValue(defaults.Blue);
    page.tbGreen->setValue(defaults.Green);
    page.tbBright->setValue(defaults.Brightness);
    page.tbContrast->setValue(defaults.Contrast);
    RunCycle(TCycleSender::MainWindow);
}

void TCameraController::OpenSource(int position) {
    Source_->Close();
    // The last camera's picture is no picture of this one: it must not be
    // archived as this camera's last image.
    Channel_.Frame.Clear();
    Channel_.FrameIsFromFile = false;
    Source_->Open(position);
    Channel_.SelectedDevice = position;
    Channel_.SourceActive = Source_->IsActive();
}

void TCameraController::CloseSource() {
    Source_->Close();
    Channel_.SelectedDevice.reset();
    Channel_.SourceActive = false;
}

void TCameraController::EnableTimer(QTimer& timer, bool enabled) {
    // Starting a running QTimer restarts its period, so a running timer is left alone. Stopping is
    // done unconditionally.
    if (enabled && !timer.isActive()) timer.start();
    if (!enabled) timer.stop();
}

void TCameraController::SetFramePeriod(int milliseconds) {
    // Only a different period is set, because setInterval on a running timer restarts it.
    if (FastTimer_.interval() != milliseconds) FastTimer_.setInterval(milliseconds);
}

void TCameraController::ConnectControls() {
    TSnapshotPage& page = *Panel_.Snapshot;
    connect(page.btnSnapNow, &QPushButton::clicked, this,
            [this] { RunCycle(TCycleSender::SnapshotButton); });
    connect(page.btnCapture, &QPushButton::clicked, this, [this] { btnCaptureClick(); });
    connect(page.btnArchive, &QPushButton::clicked, this, [this] { btnArchiveClick(); });
    connect(page.btnRestore, &QPushButton::clicked, this, [this] { btnRestoreClick(); });
    connect(page.btnRestoreA, &QPushButton::clicked, this, [this] { btnRestoreAClick(); });
    // The quality slider gets its own sender, while the other adjustments and the mono box share
    // OtherControl.
    connect(page.tbQuality, &QSlider::valueChanged, this,
            [this] { RunCycle(TCycleSender::QualitySlider); });
    for (QSlider* s : {page.tbSharpen, page.tbZoom, page.tbContrast, page.tbBright, page.tbRed,
                       page.tbGreen, page.tbBlue})
        connect(s, &QSlider::valueChanged, this, [this] { RunCycle(TCycleSender::OtherControl); });
    connect(page.cbMono, &QCheckBox::toggled, this, [this] { RunCycle(TCycleSender::OtherControl); });
    // Double-clicking the picture starts or stops capture, just as the Capture button does.
    connect(page.Picture, &TSnapshotPicture::doubleClicked, this, [this] { btnCaptureClick(); });
    connect(Panel_.Configure->spinInterval, &QSpinBox::valueChanged, this,
            [this] { spinIntervalChange(); });
}

void TCameraController::ConnectGestures() {
    TSnapshotPicture* picture = Panel_.Snapshot->Picture;
    // Gestures reach the window only through these callbacks, and the marker callbacks act on the
    // picture captured here.
    Gestures_.RunCycle = [this] { RunCycle(TCycleSender::MainWindow); };
    Gestures_.ResetStamps = [this] { Form_.SetSize(); };
    Gestures_.MoveMarker = [picture](int top) { picture->SetMarkerTop(top); };
    Gestures_.ShowMarker = [picture](bool shown) { picture->SetMarkerShown(shown); };
    Gestures_.MarkerShown = [picture] { return picture->MarkerShown(); };
    Gestures_.FastUpdate = [this] { return Form_.FastUpdate(); };
    Gestures_.SetFastUpdate = [this](bool on) { Form_.SetFastUpdate(on); };

    connect(picture, &TSnapshotPicture::pointerPressed, this,
            [this](int x, int y, Qt::MouseButton button, Qt::KeyboardModifiers) {
                SnapshotPointerPressed(Channel_, Gestures_, x, y, button == Qt::RightButton);
            });
    connect(picture, &TSnapshotPicture::pointerMoved, this,
            [this, picture](int x, int y, Qt::MouseButtons buttons, Qt::KeyboardModifiers keys) {
                // The buttons and keys held during the move become plain flags for the gesture
                // code.
                TPointerState held{bool(buttons & Qt::LeftButton), bool(buttons & Qt::RightButton),
                                   bool(keys & Qt::ControlModifier), bool(keys & Qt::AltModifier),
                                   bool(keys & Qt::ShiftModifier)};
                // When no picture is shown, the channel's capture height stands in for the
                // picture's height.
                const int height = picture->HasPicture() ? picture->PictureSize().height()
                                                         : Channel_.CaptureHeight;
                SnapshotPointerMoved(Channel_, Gestures_, x, y, held, height);
            });
    connect(picture, &TSnapshotPicture::pointerReleased, this,
            [this](int, int, Qt::MouseButton button, Qt::KeyboardModifiers keys) {
                // The position is ignored. Only two flags are passed: whether the left button was
                // released and whether Ctrl was held.
                SnapshotPointerReleased(Channel_, Gestures_, button == Qt::LeftButton,
                                        keys & Qt::ControlModifier);
            });
}
