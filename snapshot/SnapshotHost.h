#pragma once

#include <functional>
#include <string>

#include "CameraChannel.h"
#include "DateTimeFormat.h"
#include "GeneralSettings.h"

// Who started a snapshot cycle; only the fast-update timer and the quality
// slider change what the cycle saves.
enum class TCycleSender { MainWindow, SnapshotButton, FastUpdateTimer, QualitySlider, OtherControl };

// What a snapshot cycle shows or asks of the window around it. The window
// implements it with its controls; a headless host can ignore most of it.
class ISnapshotView {
public:
    virtual ~ISnapshotView() = default;
    virtual void PictureChanged() {}
    virtual void ShowLightLevel(int /*readout*/) {}
    virtual void ShowAlternativeStatus(const std::string& /*text*/) {}
    virtual void SetQualityControlsEnabled(bool /*enabled*/) {}
    virtual void ShowFileSize(const std::string& /*text*/) {}
    virtual void ShowPreviewLabel(const std::string& /*text*/) {}
    virtual void SetArchiveButtonEnabled(bool /*enabled*/) {}
    // Why the stamp just drawn shows boxes for some characters (no installed
    // font has them); empty when it shows none. Told after every stamp.
    virtual void ShowStampProblem(const std::string& /*reason*/) {}
    // No output file name: beep and explain (at most one message at a time).
    virtual void ReportMissingFileName() {}
    // The output file's name selects no format: nothing is written (told on
    // every run that reaches the output step).
    virtual void ReportNoOutputFormat(const std::string& /*reason*/) {}
    // A BMP or WMF output file could not be written.
    virtual void ReportWriteError(const std::string& /*message*/) {}
    // A JPEG, PNG or GIF output file could not be written; the window stays
    // quiet about it and the save is tried again by a later cycle.
    virtual void WriteFailedQuietly(const std::string& /*message*/) {}
    // The alternative picture could not be read or written; the next cycle
    // tries again.
    virtual void ReportAlternativeFailure(const std::string& /*reason*/) {}
    // The shared fast update is switched off through its own control.
    virtual void SwitchFastUpdateOff() {}
    // The running source had no new frame: nothing was processed or saved.
    virtual void NoNewFrame() {}
};

// An archive copy of the picture on show, with prefix selector 0 (none),
// 1 ("Cam1-") or 2 ("Cam2-"). Returns false when the copy failed.
using TArchiveFunction = std::function<bool(const TFrameBitmap& picture, int prefixSelector)>;
// Copies the newest frame of the channel's video source; false when none.
using TGrabFunction = std::function<bool(TFrameBitmap& frame)>;

// Told the output file's path each time the file was written anew.
using TWrittenFunction = std::function<void(const std::string& outputFile)>;

// Everything one channel's snapshot cycle works with.
struct TSnapshotContext {
    int CameraIndex = 0;
    TCameraChannel& Channel;
    TGeneralSettings& General;
    ISnapshotView& View;
    TGrabFunction Grab;
    TArchiveFunction Archive;
    TClock Clock = SystemLocalTime;
    const TDateTimeLocale* Locale = nullptr;  // null: the system's
    TWrittenFunction Written;                 // null: nobody to tell
    // Whether the running source counts as lost (no frame for a while) when
    // a grab gives nothing; null: never.
    std::function<bool()> SourceLost;
    // Told after a live snapshot (never the alternative picture) was
    // written to the output file; null: nobody to tell.
    std::function<void()> LiveWritten;
};
