#pragma once

#include <QObject>
#include <QTimer>
#include <memory>

#include "AutoArchiveTimer.h"
#include "CameraPanel.h"
#include "CameraPublisher.h"
#include "FormServices.h"
#include "MqttDevice.h"
#include "SnapshotGestures.h"
#include "SnapshotHost.h"
#include "VideoSource.h"

// One camera's behaviour in the main window: its snapshot cycle, timed
// capture with its two timers, its video source and the gestures on its
// Snapshot picture. Both cameras run the same code on their own channel.
class TCameraController : public QObject {
    Q_OBJECT
public:
    TCameraController(int cameraIndex, TCameraChannel& channel, TGeneralSettings& general,
                      TCameraPanel& panel, IFormServices& form,
                      std::unique_ptr<IVideoSource> source, TClock clock);
    ~TCameraController() override;

    int CameraIndex() const { return Index_; }
    TCameraChannel& Channel() { return Channel_; }
    TCameraPanel& Panel() { return Panel_; }
    IVideoSource& Source() { return *Source_; }
    TCameraPublisher& Publisher() { return Publisher_; }
    QTimer& FastTimer() { return FastTimer_; }      // Timer1 / Timer3
    QTimer& CaptureTimer() { return CaptureTimer_; }  // Timer2 / Timer4
    bool CaptureRunning() const { return CaptureTimer_.isActive(); }

    // btnSnapNowClick / btnSnapNow1Click
    void RunCycle(TCycleSender sender);
    // btnCaptureClick / btnCapture1Click
    void btnCaptureClick();
    // Timer2TimedOut / Timer4TimedOut
    void CaptureTimedOut();
    // Camera 2's Archive button: a fresh snapshot first.
    void btnArchiveClick();
    void btnRestoreClick();
    void btnRestoreAClick();

    // Device menu: open the source at `position`, or stop it.
    void OpenSource(int position);
    void CloseSource();

    // Enables a timer unless it already runs (a fresh period starts only then).
    static void EnableTimer(QTimer& timer, bool enabled);
    void SetFramePeriod(int milliseconds);

    // What the camera does now, as home automation sees it; `reason` is set
    // when it is lost.
    TCameraState State(std::string* reason) const;

signals:
    void cycleFinished();
    // The output file was written anew (on the window's thread).
    void outputWritten(const std::string& path);
    void publishFinished(const std::string& result);
    // Capture was started or stopped.
    void captureSwitched();

private:
    void ConnectControls();
    void ConnectGestures();

    int Index_;
    TCameraChannel& Channel_;
    TGeneralSettings& General_;
    TCameraPanel& Panel_;
    IFormServices& Form_;
    std::unique_ptr<IVideoSource> Source_;
    TSnapshotContext Context_;
    TCameraPublisher Publisher_;
    TGestureHost Gestures_;
    QTimer FastTimer_;
    QTimer CaptureTimer_;
    bool LastGrabOk_ = true;  // the latest cycle had a new frame
    // Until capture first starts, the countdown follows the interval box.
    bool CaptureStartedOnce_ = false;
    void spinIntervalChange();
    TAutoArchiveTimer AutoArchive_;
};
