#include "SnapSession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QUrl>
#include <QThread>
#include <filesystem>
#include <functional>
#include <sstream>

#include "ArchiveSnapshot.h"
#include "AutoArchiveTimer.h"
#include "CameraConstants.h"
#include "CapturePlacement.h"
#include "GstVideoSource.h"
#include "ImageFiles.h"
#include "LightSettle.h"
#include "OutputStep.h"
#include "SettingsFile.h"
#include "SnapMqtt.h"
#include "SnapWeb.h"
#include "SnapSettingsFiles.h"
#include "SnapPublishing.h"
#include "SnapshotCycle.h"
#include "SourceFailure.h"
#include "SourceProblem.h"
#include "SourceUri.h"
#include "StillPictureSource.h"
#include "StorageBudget.h"

namespace {
// What --source may name: the sources this machine and the settings file
// offer, then the URI forms.
std::string UnknownSourceMessage(const std::string& name, const std::vector<TDeviceEntry>& devices) {
    std::string message = "unknown source \"" + name + "\": ";
    if (devices.empty()) {
        message += "there are no cameras or [Sources] entries";
    } else {
        message += "the sources are ";
        for (size_t i = 0; i < devices.size(); ++i)
            message += (i ? ", \"" : "\"") + devices[i].FriendlyName + "\"";
    }
    return message + "; or give a URI: testsrc:[WxH], file:///path, rtsp://..., http(s)://...";
}

// Collects what a cycle reports instead of showing it.
struct TSnapView : ISnapshotView {
    std::string WriteError;
    std::string AlternativeError;
    std::string ArchiveError;  // of the last live picture's copy before the alternative
    void ReportWriteError(const std::string& message) override { WriteError = message; }
    void WriteFailedQuietly(const std::string& message) override { WriteError = message; }
    void ReportAlternativeFailure(const std::string& reason) override { AlternativeError = reason; }
    std::string StampProblem;
    void ShowStampProblem(const std::string& reason) override { StampProblem = reason; }
    // What the size line adds after the size: what the new file could not keep.
    std::string WriteNotes;
    void ShowFileSize(const std::string& text) override {
        const size_t size = text.find(" bytes.");
        WriteNotes = size == std::string::npos ? std::string() : text.substr(size + 7);
        if (!WriteNotes.empty() && WriteNotes.front() == ' ') WriteNotes.erase(0, 1);
    }
};

// Why the alternative path of the last cycle wrote nothing; empty when it
// did, or did not run.
std::string AlternativeFailure(const TCameraChannel& channel, const TSnapView& view) {
    if (!view.ArchiveError.empty()) return "archive: " + view.ArchiveError;
    if (!view.AlternativeError.empty()) return "alternative picture: " + view.AlternativeError;
    if (!channel.AltActive || channel.AltPictureWritten) return {};
    if (channel.AlternativeFile.empty()) return "no alternative picture is chosen; nothing written";
    return "alternative picture \"" + channel.AlternativeFile + "\" not found; nothing written";
}

bool LooksLikeUri(const std::string& text) {
    return text.find("://") != std::string::npos || text.rfind("testsrc:", 0) == 0;
}

// A still picture needs no video pipeline: it is read as it stands for each
// snapshot, as the pipeline would hold it.
std::optional<std::string> StillPicturePath(const std::string& uri) {
    const QUrl url(QString::fromStdString(uri));
    if (!url.isLocalFile()) return std::nullopt;
    const QString suffix = QFileInfo(url.toLocalFile()).suffix().toLower();
    static const QStringList pictures = {"jpg", "jpeg", "png", "bmp", "gif", "ico"};
    if (!pictures.contains(suffix)) return std::nullopt;
    return url.toLocalFile().toStdString();
}

// The URI of a source named in the settings file.
std::optional<std::string> SourceUri(const std::vector<TSourceDefinition>& sources,
                                     const std::string& nameOrUri) {
    for (const TSourceDefinition& source : sources)
        if (source.Name == nameOrUri) return source.Uri;
    if (LooksLikeUri(nameOrUri)) return nameOrUri;
    return std::nullopt;
}

// Waits while keeping the source's timers running; false when stopped.
bool WaitFor(double seconds, const std::atomic<bool>& stop) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < seconds * 1000) {
        if (stop) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return !stop;
}

// Waits for the next snapshot: the time between snapshots, or less when
// "Snapshot now" comes; no time at all passes while capture is stopped by
// command. False when stopped.
bool WaitForNextSnapshot(double seconds, const std::atomic<bool>& stop, TSnapMqtt& mqtt,
                         std::ostream& out, std::ostream& err, bool quiet,
                         const std::function<void()>& tick) {
    QElapsedTimer clock;
    clock.start();
    bool paused = false;
    while (!stop) {
        mqtt.PrintStatus(out, err, quiet);
        tick();
        if (mqtt.CaptureStopped()) {
            if (!paused && !quiet) out << "capture stopped by MQTT command" << std::endl;
            if (!paused) mqtt.SetState(TCameraState::Stopped);
            paused = true;
            mqtt.TakeSnapshotRequested();  // nothing to take while stopped
        } else if (paused) {
            if (!quiet) out << "capture started by MQTT command" << std::endl;
            return true;
        } else if (mqtt.TakeSnapshotRequested() || clock.elapsed() >= seconds * 1000) {
            return true;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return false;
}

// Why a source delivers nothing; no problem while frames come or nothing is known.
using TProblemFunction = std::function<TSourceProblem()>;

// A still picture's reason in the terms of the other sources: a file the
// readers refuse is final, a missing one may still come.
TSourceProblem AsSourceProblem(const std::optional<TSourceFailure>& failure) {
    if (!failure) return {};
    return {failure->Final ? TSourceProblemKind::Unreadable : TSourceProblemKind::Broken,
            failure->Reason};
}

// The source's reason, or the plain fact when it gives none.
std::string NoFrameText(const std::string& sourceName, const TProblemFunction& problem,
                        const std::string& fallback) {
    const TSourceProblem known = problem ? problem() : TSourceProblem{};
    return known ? DescribeSourceProblem(sourceName, known, false)
                 : "source \"" + sourceName + "\" " + fallback;
}

// Counts the frames a source has delivered; null for a still picture.
using TFrameCounter = std::function<uint64_t()>;

// The first snapshot of a camera waits for its automatic exposure: `frame`
// becomes the first frame whose light has settled, or the newest when the
// time is up.
void SettleLight(TFrameBitmap& frame, double seconds, const TGrabFunction& grab,
                 const TFrameCounter& frameCount, const TSnapOptions& options, std::ostream& out,
                 const std::atomic<bool>& stop) {
    uint64_t seen = frameCount();
    QElapsedTimer clock;
    clock.start();
    const TSettleSource source{[&](TFrameBitmap& next) {
                                   const uint64_t count = frameCount();
                                   if (count == seen) return false;
                                   seen = count;
                                   return grab(next);
                               },
                               [&] { return WaitFor(0.005, stop); },
                               [&] { return clock.elapsed() / 1000.0; }};
    const TSettleOutcome settled = WaitForSettledLight(frame, seconds, source);
    if (options.Quiet) return;
    if (settled.Settled)
        out << "light settled after " << settled.Frames << " frames" << std::endl;
    else
        out << "light still changing after " << settled.Frames << " frames in " << seconds
            << " seconds; the snapshot takes the newest frame" << std::endl;
}

// Takes the snapshots from a source; waits for its first frame, and gives
// up at once when the source's reason is final (refused, unknown host, a
// file the readers refuse).
int TakeSnapshots(const TSnapOptions& options, const std::string& settingsPath, int index,
                  TCameraChannel& channel, TGeneralSettings& general,
                  const std::string& sourceName, TGrabFunction grab, TGrabAtSizeFunction grabAtSize,
                  const TProblemFunction& problem, const TFrameCounter& frameCount, double settleSeconds,
                  std::ostream& out, std::ostream& err, const std::atomic<bool>& stop) {
    TFrameBitmap probe;
    QElapsedTimer waited;
    waited.start();
    while (!grab(probe)) {
        const TSourceProblem known = problem ? problem() : TSourceProblem{};
        if (known && IsFinal(known)) {
            err << "fotello-snap: " << DescribeSourceProblem(sourceName, known, false) << "\n";
            return kSnapNoFrame;
        }
        if (stop || waited.elapsed() > options.FirstFrameTimeout * 1000) {
            const std::string why =
                known.Detail.empty() ? DescribeSourceProblem(sourceName, known, false) : known.Detail;
            err << "fotello-snap: source \"" << sourceName << "\" delivered no frame within "
                << options.FirstFrameTimeout << " seconds" << (known ? ": " + why : "") << "\n";
            return kSnapNoFrame;
        }
        WaitFor(0.02, stop);
    }
    if (settleSeconds > 0 && frameCount) SettleLight(probe, settleSeconds, grab, frameCount, options, out, stop);
    TSnapPublishing publishing;
    std::string publishError;
    if (!publishing.Start(channel.Publish, &publishError)) {
        err << "fotello-snap: publish: " << publishError << "\n";
        return kSnapPublishFailed;
    }
    TSnapMqtt mqtt;
    TSnapMqttRun mqttRun;
    mqttRun.OutputFile = channel.OutputFile;
    mqttRun.Lasting = options.EverySeconds && !options.Count;
    mqttRun.IntervalSeconds = options.EverySeconds.value_or(0);
    if (options.ServePort || general.Web.On) {
        TWebSettings served = general.Web;
        served.Address = options.ServeAddress.value_or(served.Address);
        if (options.ServePort) served.Port = *options.ServePort;
        mqttRun.WebUrl = WebPageUrl(served);
    }
    mqtt.Start(general.Mqtt, settingsPath, index + 1, mqttRun, err);
    TSnapWeb web;
    if (!web.Start(general.Web, options, index + 1, out, err)) {
        mqtt.Finish(out, err, options.Quiet);
        return kSnapServeFailed;
    }
    web.ServeWrittenPicture(channel.OutputFile);
    const auto webTick = [&] {
        web.Tick(channel, grab);
        web.PrintLog(err);
    };
    std::error_code fsError;
    TSnapView view;
    TSnapshotContext context{index, channel, general, view, {}, {}, SystemLocalTime, nullptr, {}, {}, {}, {}};
    bool wroteThisCycle = false;
    context.Written = [&](const std::string& path) {
        wroteThisCycle = true;
        publishing.OutputWritten(path);
        mqtt.PictureWritten(path);
        web.PictureWritten(path);
    };
    // The first snapshot takes the frame that ended the wait: a still
    // picture is read once per snapshot, not twice.
    bool probeUnused = true;
    bool grabbed = false;
    context.GrabAtSize = [&](TFrameBitmap& frame, int width, int height) {
        if (std::exchange(probeUnused, false)) {
            frame = std::move(probe);
        } else if (grabAtSize) {
            return grabbed = grabAtSize(frame, width, height);
        } else if (!(grabbed = grab(frame))) {
            return false;
        }
        ImgResize(frame, width, height);
        return grabbed = true;
    };
    // The window's storage budget holds here too, after every archive write.
    const auto applyBudget = [&] {
        const TCleanupResult cleaned =
            CleanArchiveFolder(general.ArchiveFolder, StorageBudgetOf(general), SystemLocalTime(),
                               {channel.OutputFile, channel.AlternativeFile});
        const std::string summary = CleanupSummary(cleaned);
        if (!cleaned.Refused.empty() || cleaned.Failed > 0)
            err << "fotello-snap: " << summary << "\n";
        else if (!summary.empty() && !options.Quiet)
            out << summary << std::endl;
    };
    context.Archive = [&](const TFrameBitmap& picture, int prefix) {
        const TArchiveSnapshotInput input{picture, channel.OutputFile, index, prefix, false,
                                          WriteSettingsFor(channel, general), SystemLocalTime()};
        const TArchiveOutcome archived = ArchiveSnapshot(general, input);
        if (archived.Written) applyBudget();
        view.ArchiveError = archived.Error;
        return archived.Error.empty();
    };
    // A copy of the live snapshot into the archive, as the window's Archive
    // button makes it; what went wrong, or nothing.
    const auto archiveCopy = [&](int prefix) -> std::string {
        const TArchiveSnapshotInput input{channel.Frame, channel.OutputFile, index, prefix, false,
                                          WriteSettingsFor(channel, general), SystemLocalTime()};
        const TArchiveOutcome archived = ArchiveSnapshot(general, input);
        if (!archived.Attempted) {
            if (IsRootFolder(general.ArchiveFolder))
                return "archive folder \"" + general.ArchiveFolder +
                       "\": the filesystem root is never used as an archive folder";
            return "archive folder \"" + general.ArchiveFolder + "\" not found";
        }
        if (!archived.Error.empty()) return "archive: " + archived.Error;
        if (archived.Written) {
            applyBudget();
            publishing.ArchiveWritten(archived.FullPath);
        }
        return {};
    };
    bool liveWritten = false;
    context.LiveWritten = [&] { liveWritten = true; };
    TAutoArchiveTimer autoArchive;
    std::string shownArchiveFailure;  // printed once, until the reason changes
    // Past the first frame a grab that gives nothing means a lost source: a
    // stream holds its frames back once it has failed or after 10 seconds of
    // silence, and a still picture that cannot be read is gone.
    context.SourceLost = [] { return true; };
    channel.SourceActive = true;
    general.ShowCapturedImage = false;  // nothing to show; skip re-reading the file

    const bool repeating = options.EverySeconds.has_value();
    const int count = options.Count.value_or(repeating ? 0 : 1);  // 0: endless
    int result = kSnapOk;
    std::string shownAlternativeFailure;  // printed once, until the reason changes
    std::string shownStampProblem;        // the same
    for (int taken = 0; count == 0 || taken < count; ++taken) {
        if (taken > 0 &&
            !WaitForNextSnapshot(*options.EverySeconds, stop, mqtt, out, err, options.Quiet, webTick))
            break;
        view.WriteError.clear();
        view.AlternativeError.clear();
        view.ArchiveError.clear();
        wroteThisCycle = false;
        liveWritten = false;
        channel.ClickShotPending = true;
        RunSnapshotCycle(context, TCycleSender::MainWindow);
        if (view.StampProblem != shownStampProblem && !view.StampProblem.empty())
            err << "fotello-snap: stamp: " << view.StampProblem << std::endl;
        shownStampProblem = view.StampProblem;
        // A repeating run goes on, as the window does: a dark night without
        // its alternative picture must not end a service and restart the
        // camera every few seconds. The next cycle tries again.
        const std::string failure = AlternativeFailure(channel, view);
        if (!failure.empty()) {
            if (!repeating) {
                err << "fotello-snap: " << failure << "\n";
                return kSnapWriteFailed;
            }
            if (failure != shownAlternativeFailure) err << "fotello-snap: " << failure << std::endl;
            result = kSnapWriteFailed;
        }
        shownAlternativeFailure = failure;
        if (!grabbed) {
            // A lost source: the output keeps its last real picture, or
            // shows the alternative picture where the user chose it (written
            // once, by the first cycle of the loss).
            const bool standInWritten =
                wroteThisCycle && channel.AltPictureWritten && channel.AlternativeWhenLost;
            const std::string reason = NoFrameText(sourceName, problem, "delivers no new frame");
            err << "fotello-snap: "
                << NoFrameText(sourceName, problem,
                               standInWritten ? "delivers no new frame" : "delivers no new frame; nothing written")
                << (standInWritten ? " (alternative picture written)" : "") << std::endl;
            mqtt.SnapshotTaken(TCameraState::Lost, 0, reason);
            web.SnapshotTaken("lost", 0, standInWritten, reason);
            mqtt.PrintStatus(out, err, options.Quiet);
            channel.ClickShotPending = false;
            result = kSnapNoFrame;
            if (stop) break;
            continue;
        }
        if (!failure.empty()) {
            channel.ClickShotPending = false;
            if (stop) break;
            continue;
        }
        if (!view.WriteError.empty()) {
            err << "fotello-snap: " << view.WriteError << "\n";
            return kSnapWriteFailed;
        }
        if (!view.WriteNotes.empty()) {
            err << "fotello-snap: " << channel.OutputFile << ": " << view.WriteNotes << "\n";
            view.WriteNotes.clear();
        }
        if (channel.ClickShotPending && !channel.AltActive) {
            err << "fotello-snap: " << channel.OutputFile << ": "
                << NoOutputFormatReason(channel.OutputFile) << "\n";
            return kSnapWriteFailed;
        }
        channel.ClickShotPending = false;
        if (options.Archive) {
            if (const std::string failed = archiveCopy(0); !failed.empty()) {
                err << "fotello-snap: " << failed << "\n";
                return kSnapWriteFailed;
            }
        } else if (const TLocalTime now = SystemLocalTime();
                   liveWritten &&
                   autoArchive.Due(channel.AutoArchive, now, general.ArchiveFolder, index + 1)) {
            // "Archive a copy every N minutes" from the settings file: a
            // repeating run goes on without the copy, as the window does.
            autoArchive.Copied(now);
            const std::string failed = archiveCopy(index + 1);
            if (!failed.empty() && (!repeating || failed != shownArchiveFailure))
                err << "fotello-snap: " << failed << std::endl;
            shownArchiveFailure = failed;
            if (!failed.empty()) {
                if (!repeating) return kSnapWriteFailed;
                result = kSnapWriteFailed;
            }
        }
        if (!options.Quiet) {
            // The alternative picture is written once and then stands: the
            // line says which cycles wrote the file.
            out << channel.OutputFile;
            if (wroteThisCycle) {
                const auto size = std::filesystem::file_size(channel.OutputFile, fsError);
                out << " written, " << (fsError ? 0 : size) << " bytes";
            } else {
                out << " unchanged";
            }
            out << ", light level " << channel.LightLevel / 100
                << (channel.AltPictureWritten ? " (alternative picture)" : "") << std::endl;
        }
        mqtt.SnapshotTaken(channel.AltPictureWritten ? TCameraState::Alternative : TCameraState::Running,
                           channel.LightLevel / 100);
        web.SnapshotTaken(channel.AltPictureWritten ? "alternative" : "running", channel.LightLevel / 100,
                          channel.AltPictureWritten);
        if (const std::string report = publishing.PrintReports(out, err); !report.empty())
            mqtt.SetPublished(report);
        mqtt.PrintStatus(out, err, options.Quiet);
        if (stop) break;
    }
    const bool published = publishing.Finish(out, err);
    mqtt.Finish(out, err, options.Quiet);
    web.Stop();
    if (result != kSnapOk) return result;
    return published ? kSnapOk : kSnapPublishFailed;
}

}  // namespace

int RunSnapshots(const TSnapOptions& options, const std::string& executablePath,
                 std::ostream& out, std::ostream& err, const std::atomic<bool>& stop) {
    // The file the window would read at start (the window's, named after it,
    // beside the programs); default file names lie where the window keeps
    // them (beside the file it saves).
    const TSettingsFiles files = WindowSettingsFiles(executablePath);
    const std::string settingsPath = options.SettingsFile.value_or(files.Read);
    const std::string programFolder = FolderOf(options.SettingsFile.value_or(files.Save));
    if (options.SettingsFile) {
        if (const std::string problem = SettingsFileProblem(settingsPath); !problem.empty()) {
            err << "fotello-snap: " << problem << "\n";
            return kSnapNoSettings;
        }
    }
    TCameraChannel cameras[2] = {MakeCameraChannel(0, programFolder),
                                 MakeCameraChannel(1, programFolder)};
    TGeneralSettings general;
    std::vector<TSourceDefinition> sources =
        LoadSettings(settingsPath, cameras[0], cameras[1], general, programFolder);
    SetSize(cameras[0], cameras[1]);
    const int index = options.Camera - 1;
    TCameraChannel& channel = cameras[index];
    if (!PublishesOutput(channel.OutputFile, options.OutputFile, options.Publish)) channel.Publish.Destination.clear();
    if (options.OutputFile) channel.OutputFile = *options.OutputFile;
    TSnapOptions run = options;
    if (options.EveryInterval) {
        // An interval of 0 saves on every fast-update tick, as the window does.
        const int interval = channel.Interval;
        const int framePeriod = general.FramePeriod;
        run.EverySeconds = interval > 0 ? interval : framePeriod / 1000.0;
    }

    // A still picture named directly or through the settings file is read
    // without a pipeline.
    if (options.Source) {
        if (const auto uri = SourceUri(sources, *options.Source))
            if (const auto still = StillPicturePath(*uri)) {
                TStillPictureSource picture(*still);
                return TakeSnapshots(
                    run, settingsPath, index, cameras[index], general, MaskUriPassword(*options.Source),
                    [&picture](TFrameBitmap& frame) { return picture.Grab(frame); }, nullptr,
                    [&picture] { return AsSourceProblem(picture.Failure()); }, nullptr, 0, out, err,
                    stop);
            }
    }

    const size_t sourceCount = sources.size();  // before a --source URI joins them
    // A URI names no device of the system: they are not looked for.
    std::optional<TSourceDefinition> named;
    if (options.Source && LooksLikeUri(*options.Source)) {
        named = TSourceDefinition{*options.Source, *options.Source};
        for (const TSourceDefinition& source : sources)
            if (source.Name == *options.Source) {
                named = source;
                break;
            }
    }
    std::vector<TDeviceEntry> devices = named ? std::vector<TDeviceEntry>() : ListDevices(sources);
    std::optional<int> position;
    std::string sourceName;
    if (named) {
        sourceName = named->Name;
    } else if (options.Source) {
        sourceName = *options.Source;
        for (const TDeviceEntry& device : devices)
            if (device.FriendlyName == sourceName) position = device.Position;
        if (!position && LooksLikeUri(sourceName)) {
            sources.push_back({sourceName, sourceName});
            position = static_cast<int>(devices.size());
        }
        if (!position) {
            err << "fotello-snap: " << UnknownSourceMessage(MaskUriPassword(sourceName), devices) << "\n";
            return kSnapNoSource;
        }
    } else if (devices.empty()) {
        err << "fotello-snap: no video source: attach a camera or name one with --source\n";
        return kSnapNoSource;
    } else {
        const int chosen = index == 0 ? channel.AutoSelectDevice : 0;
        position = chosen >= 0 && chosen < static_cast<int>(devices.size()) ? chosen : 0;
        sourceName = devices[*position].FriendlyName;
    }

    // A camera's exposure settles by default; a stream's pictures come settled.
    const bool isDevice = !named && *position < static_cast<int>(devices.size()) - static_cast<int>(sourceCount);
    const double settleSeconds = options.SettleSeconds.value_or(isDevice ? 3.0 : 0.0);
    sourceName = MaskUriPassword(sourceName);
    TGstVideoSource source(sources);
    if (named)
        source.OpenSource(*named);
    else if (!source.Open(*position)) {
        err << "fotello-snap: cannot open source \"" << sourceName << "\"\n";
        return kSnapNoSource;
    }
    const int result = TakeSnapshots(
        run, settingsPath, index, channel, general, sourceName,
        [&source](TFrameBitmap& frame) { return source.GrabFrame(frame); },
        [&source](TFrameBitmap& frame, int width, int height) {
            return source.GrabFrameAtSize(frame, width, height);
        },
        [&source] {
            // A frame beyond the size the grabber takes is final too.
            if (source.Problem() || source.RefusedFrame().empty()) return source.Problem();
            return TSourceProblem{TSourceProblemKind::Unreadable, source.RefusedFrame()};
        },
        [&source] { return source.FrameCount(); }, settleSeconds, out, err, stop);
    source.Close();
    return result;
}