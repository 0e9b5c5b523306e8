#include "SnapshotCycle.h"

#include "AlternativeImage.h"
#include "FrameGeometry.h"
#include "OutputStep.h"
#include "OverlayStamp.h"
#include "PixelAdjust.h"

bool SaveIsDue(const TCameraChannel& c, TCycleSender sender) {
    return (c.SnapshotCountdown == 0 && c.TimedSavePending) || c.ClickShotPending ||
           (c.Interval == 0 && sender == TCycleSender::FastUpdateTimer);
}

namespace {
const TDateTimeLocale& LocaleOf(const TSnapshotContext& context) {
    return context.Locale ? *context.Locale : SystemDateTimeLocale();
}

// Shows the written file as it came out (JPEG artefacts, GIF colours). A
// reloaded bitmap is still a bitmap, so the next cycle may work on it; other
// formats are discarded by the next cycle.
void ReloadWrittenFile(TCameraChannel& c) {
    TPictureLoadResult loaded = LoadPictureAnyCase(c.OutputFile);
    if (!loaded.Ok) return;
    c.Frame = std::move(loaded.Picture);
    c.FrameIsFromFile = OutputFormatForFile(c.OutputFile) != TImageFormat::Bmp;
}
}  // namespace

void AdjustPicture(const TCameraChannel& c, TFrameBitmap& frame) {
    if (c.Contrast != kDefaultContrast) Contrast(frame, c.Contrast);
    ColourChange(frame, c.Red, c.Green, c.Blue);
    if (c.Zoom < kNoZoom) Crop(frame, c.Zoom);
    if (frame.Height() > 3) Sharpen(frame, static_cast<float>(static_cast<int>(c.Sharpness)));
}

void RunSnapshotCycle(TSnapshotContext& context, TCycleSender sender) {
    TCameraChannel& c = context.Channel;
    ISnapshotView& view = context.View;

    const bool atSize = static_cast<bool>(context.GrabAtSize);
    const bool grabbed = atSize ? context.GrabAtSize(c.Frame, c.CaptureWidth, c.CaptureHeight)
                                : context.Grab && context.Grab(c.Frame);
    // A running source without a new frame (none yet, or lost) gives no
    // snapshot: its last frame under a fresh time stamp would pass an old
    // picture off as new. The output keeps the last real picture, unless
    // the user chose the alternative picture for a lost camera.
    if ((atSize || context.Grab) && !grabbed && c.SourceActive) {
        if (c.AlternativeWhenLost && context.SourceLost && context.SourceLost()) {
            RunLostAlternativePath(context);
            view.PictureChanged();
        } else {
            view.NoNewFrame();
        }
        return;
    }
    // A picture read from a file is not processed again: without a new
    // frame the cycle starts from an empty bitmap.
    if (!grabbed && c.FrameIsFromFile) c.Frame.Clear();
    c.FrameIsFromFile = false;
    if (!(atSize && grabbed)) ImgResize(c.Frame, c.CaptureWidth, c.CaptureHeight);
    if (c.Mono) ConvertBitmapToGrayscale2(c.Frame);
    c.LightLevel = BrightChange(c.Frame, c.Brightness, c.DarkLineY);
    view.ShowLightLevel(c.LightLevel / 100);

    const TLocalTime now = context.Clock();
    UpdateDarkState(c, context.General.Hysteresis);
    UpdateAlternativeHours(c, now.Hour);
    if (AlternativeApplies(c)) {
        RunAlternativePath(context);
        view.PictureChanged();
        return;
    }
    EndAlternativePeriod(c);
    view.ShowAlternativeStatus("");

    AdjustPicture(c, c.Frame);
    const std::string stamp = ComposeStamp(c, now, LocaleOf(context));
    view.ShowStampProblem(StampWanted(c) ? DrawStamp(c.Frame, stamp, c.OverlayX, c.OverlayY)
                                         : std::string());
    view.PictureChanged();

    if (c.OutputFile.empty()) {
        view.ReportMissingFileName();
        return;
    }
    const int64_t written = RunOutputStep(context, sender, SaveIsDue(c, sender));
    if (written < 0) return;
    if (written > 0 &&
        (context.General.ShowCapturedImage || sender == TCycleSender::QualitySlider)) {
        ReloadWrittenFile(c);
        view.PictureChanged();
    }
    if (c.StampDateTime) view.ShowPreviewLabel(PreviewLabelText(c, now, LocaleOf(context)));
    view.SetArchiveButtonEnabled(c.SourceActive);
}
