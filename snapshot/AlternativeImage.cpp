#include "AlternativeImage.h"

#include <filesystem>
#include <vector>

#include "AtomicFile.h"
#include "CameraConstants.h"
#include "ImageFiles.h"

void UpdateDarkState(TCameraChannel& c, int hysteresis) {
    if (c.IsDark) {
        if ((c.LightThreshold + hysteresis) * 100 < c.LightLevel) c.IsDark = false;
    } else if (c.LightLevel < c.LightThreshold * 100) {
        c.IsDark = true;
    }
}

bool HourInAlternativeWindow(int hour, int from, int to) {
    if (from > to) return hour >= from || hour < to;
    return from <= hour && hour < to;  // from == to: empty
}

void UpdateAlternativeHours(TCameraChannel& c, int hour) {
    if (c.UseAlternative && c.AlternativeMode == TAlternativeMode::BetweenHours) {
        c.IsDark = false;
        c.AltHoursActive = HourInAlternativeWindow(hour, c.AltHourFrom, c.AltHourTo);
    } else {
        c.AltHoursActive = false;
    }
}

bool AlternativeApplies(const TCameraChannel& c) {
    if (!c.UseAlternative) return false;
    return (c.AlternativeMode == TAlternativeMode::WhenDark && c.IsDark) || c.AltHoursActive ||
           (c.AlternativeMode == TAlternativeMode::WhenLight && !c.IsDark);
}

namespace {
// Writes the alternative picture over the output file in its own format:
// the bytes it was read from, once they have proved a readable picture.
void WriteAlternative(TSnapshotContext& context) {
    TCameraChannel& c = context.Channel;
    std::vector<uint8_t> bytes;
    TPictureLoadResult loaded = LoadPictureAnyCase(c.AlternativeFile, &bytes);
    if (!loaded.Ok) throw std::runtime_error(loaded.Error);
    if (c.OutputFile.empty()) throw std::runtime_error("no output file");
    ReplaceFileAtomically(c.OutputFile, bytes.data(), bytes.size());
    if (context.Written) context.Written(c.OutputFile);
    c.Frame = std::move(loaded.Picture);
    c.FrameIsFromFile = true;
    context.View.PictureChanged();
}

// Writes the alternative picture once per alternative period and shows
// its status; a failure is reported and tried again by the next cycle.
void ShowAlternativeOnce(TSnapshotContext& context) {
    TCameraChannel& c = context.Channel;
    if (c.AltActive) return;

    // A name that exists but is no regular file (a named pipe, a device) is
    // not "missing": the reader refuses it and says why.
    std::error_code error;
    if (!c.AlternativeFile.empty() && std::filesystem::exists(c.AlternativeFile, error) &&
        !std::filesystem::is_directory(c.AlternativeFile, error)) {
        try {
            // Nothing to archive before a source's first frame; a copy made
            // is not made again when the write below is retried.
            if (c.ArchiveLastImage && context.Archive && !c.Frame.IsEmpty() && !c.AltLastImageArchived) {
                if (!context.Archive(c.Frame, context.CameraIndex + 1))
                    return;  // tried again, archive included, on the next cycle
                c.AltLastImageArchived = true;
            }
            WriteAlternative(context);
        } catch (const std::exception& failure) {
            context.View.ReportAlternativeFailure(failure.what());
            return;
        }
        c.AltPictureWritten = true;
        context.View.ShowAlternativeStatus(CameraConstants(context.CameraIndex).AltActiveText);
    } else {
        c.AltPictureWritten = false;
        context.View.ShowAlternativeStatus(kAlternativeUnavailable);
    }
    c.AltActive = true;
}
}  // namespace

void RunAlternativePath(TSnapshotContext& context) {
    const TCameraChannel& c = context.Channel;
    if (CameraConstants(context.CameraIndex).SwitchesFastUpdateOffForAlternative && c.SourceActive &&
        context.General.FastUpdate)
        context.View.SwitchFastUpdateOff();
    ShowAlternativeOnce(context);
}

void RunLostAlternativePath(TSnapshotContext& context) {
    // The cycles must go on, to notice the camera's return.
    ShowAlternativeOnce(context);
}

void EndAlternativePeriod(TCameraChannel& c) {
    c.AltActive = false;
    c.AltHoursActive = false;
    c.AltPictureWritten = false;
    c.AltLastImageArchived = false;
}
