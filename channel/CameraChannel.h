#pragma once

#include <optional>
#include <string>

#include "FrameBitmap.h"
#include "PublishSettings.h"
#include "RangedInt.h"

enum class TCaptureSize { Size352x288, Size320x240 };
enum class TAlternativeMode { WhenDark, WhenLight, BetweenHours };

constexpr int kDefaultContrast = -25;  // the contrast value that leaves a frame unchanged
constexpr int kNoZoom = 30;            // zoom that shows the whole frame

// One camera's settings (stored in the settings file) and the run-time state
// of its snapshot cycle. Defaults are those of a first start; the output and
// alternative file names depend on the program folder and the camera, so
// MakeCameraChannel fills them in.
struct TCameraChannel {
    // --- settings ---
    TRangedInt<0, 999999999> Interval = 10;
    std::string OutputFile;
    bool StampDateTime = true;
    std::string DateTimeFormat = "  hh:mm:ss   dd mmm yyyy";
    bool StampText = false;
    std::string OverlayText;
    bool DeleteOnExit = false;
    bool DeleteOnCaptureStop = false;
    bool AutoStartCapture = false;
    bool AutoSelect = false;     // camera 1 only
    int AutoSelectDevice = 0;    // camera 1 only
    bool SaveBrightness = false;
    bool SaveZoom = false;
    bool SaveContrast = false;
    bool SaveQuality = false;
    bool SaveSharpness = false;
    bool SaveColour = false;
    TCaptureSize CaptureSize = TCaptureSize::Size352x288;
    bool UseAlternative = false;
    // The alternative picture also stands in while the source is lost.
    bool AlternativeWhenLost = false;
    TAlternativeMode AlternativeMode = TAlternativeMode::WhenDark;
    TRangedInt<0, 500> LightThreshold = 20;
    TRangedInt<0, 23> AltHourFrom = 22;
    TRangedInt<0, 23> AltHourTo = 7;
    std::string AlternativeFile;
    bool ArchiveLastImage = false;
    // Minutes between timed archive copies of the live snapshot; 0: none.
    TRangedInt<0, 1440> AutoArchive = 0;
    TRangedInt<1, 100> Quality = 60;
    TRangedInt<1, 15> Sharpness = 1;
    TRangedInt<9, 30> Zoom = kNoZoom;
    TRangedInt<-100, 0> Contrast = kDefaultContrast;
    TRangedInt<-200, 200> Brightness = 0;
    TRangedInt<-100, 100> Red = 0;
    TRangedInt<-100, 100> Green = 0;
    TRangedInt<-100, 100> Blue = 0;
    bool Mono = false;
    TRangedInt<0, 1> ImagePageIndex = 0;
    int DarkLineY = 120;  // any row; a row outside the frame is measured safely
    TPublishSettings Publish;

    // --- run-time state ---
    TFrameBitmap Frame;
    // The picture on show was read from a file (the written output file or the
    // alternative picture), not processed from a grabbed frame.
    bool FrameIsFromFile = false;
    int CaptureWidth = 352;
    int CaptureHeight = 288;
    int ViewLeft = 2;
    int ViewTop = 0;
    int OverlayX = 3;
    int OverlayY = 288 - 16;
    int OverlayDragX = 0;
    int OverlayDragY = 0;
    std::optional<int> SelectedDevice;
    bool SourceActive = false;
    bool CaptureRunning = false;
    int SnapshotCountdown = 10;
    bool TimedSavePending = false;
    bool ClickShotPending = false;
    int LightLevel = 0;
    bool IsDark = false;
    bool AltHoursActive = false;
    bool AltActive = false;
    // Within the alternative period: whether the alternative picture was
    // written (it may be unavailable), and whether the last live picture
    // was archived, which is done once however often the write is retried.
    bool AltPictureWritten = false;
    bool AltLastImageArchived = false;
};

// Puts the adjustment sliders back to their defaults where the matching save
// box is off (run once after the settings file has been read).
void ApplySaveFlags(TCameraChannel& channel);
