/*
 * Parses the timelapse command's options, checks that a video file was named, and then runs the
 * job. RunTimeLapse finds the archive folder, either from --folder or from the settings file's
 * archive folder. It then picks the archive pictures in the time range and camera and hands them
 * to MakeTimeLapse with a progress callback and the stop flag. It returns the session's exit
 * codes: kSnapNoSettings for a settings file it cannot read, kSnapWriteFailed for no folder, no
 * pictures or a failed video, and kSnapOk otherwise.
 */
#include "TimeLapseCommand.h"

#include <charconv>
#include <filesystem>

#include "CameraConstants.h"
#include "SettingsFile.h"
#include "SnapSettingsFiles.h"
#include "SnapSession.h"
#include "TimeLapseSelection.h"

namespace {
// The whole text must be the number: "12x", "" and "+3" all fail.
bool ParseInt(const std::string& text, int& value) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}
}  // namespace

std::optional<TTimeLapseOptions> ParseTimeLapseOptions(const std::vector<std::string>& arguments,
                                                       std::string& error) {
    TTimeLapseOptions options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        std::string text;
        // Takes the next argument as this option's value and moves i past it, so a value is never
        // read as an option.
        const auto value = [&] {
            if (i + 1 >= arguments.size()) {
                error = a + " needs a value";
                return false;
            }
            text = arguments[++i];
            return true;
        };
        if (a == "--quiet" || a == "-q") {
            options.Quiet = true;
        } else if (a == "--settings") {
            if (!value()) return std::nullopt;
            options.SettingsFile = text;
        } else if (a == "--folder") {
            if (!value()) return std::nullopt;
            options.Folder = text;
        } else if (a == "--from" || a == "--to") {
            if (!value()) return std::nullopt;
            // The text is only checked here and is stored as given; RunTimeLapse parses it again
            // and relies on this check to dereference the result. The second argument is true for
            // --to, whose date alone covers the whole day.
            if (!ParseLocalTime(text, a == "--to")) {
                error = a + " takes a date as yyyy-mm-dd, optionally with hh:mm or hh:mm:ss, not \"" +
                        text + "\"";
                return std::nullopt;
            }
            (a == "--from" ? options.From : options.To) = text;
        } else if (a == "--camera") {
            if (!value()) return std::nullopt;
            // Only 1 or 2 are accepted, matching the two camera channels.
            if (!ParseInt(text, options.Camera) || options.Camera < 1 || options.Camera > 2) {
                error = "--camera takes 1 or 2, not \"" + text + "\"";
                return std::nullopt;
            }
        } else if (a == "--fps") {
            if (!value()) return std::nullopt;
            if (!ParseInt(text, options.FramesPerSecond) || options.FramesPerSecond < 1 ||
                options.FramesPerSecond > 240) {
                error = "--fps takes a whole number from 1 to 240, not \"" + text + "\"";
                return std::nullopt;
            }
        } else if (a == "--size") {
            if (!value()) return std::nullopt;
            if (text == "captured")
                options.Size = TVideoSize::AsCaptured;
            else if (text == "720p")
                options.Size = TVideoSize::Hd720;
            else if (text == "1080p")
                options.Size = TVideoSize::Hd1080;
            else {
                error = "--size takes captured, 720p or 1080p, not \"" + text + "\"";
                return std::nullopt;
            }
        } else if (a == "--output") {
            if (!value()) return std::nullopt;
            options.OutputFile = text;
        } else if (a.rfind("-", 0) != 0) {
            error = "unexpected argument \"" + a +
                    "\": fotello-snap timelapse takes options only (try fotello-snap timelapse --help)";
            return std::nullopt;
        } else {
            error = "unknown timelapse option \"" + a + "\" (try fotello-snap timelapse --help)";
            return std::nullopt;
        }
    }
    // These checks run after the loop, so --output may appear anywhere among the options.
    if (options.OutputFile.empty()) {
        error = "timelapse needs --output FILE (.mp4 or .webm)";
        return std::nullopt;
    }
    // The extension picks the format, and RunTimeLapse dereferences VideoFormatForPath because of
    // this check.
    if (!VideoFormatForPath(options.OutputFile)) {
        error = "--output must end in .mp4 (H.264) or .webm (VP9), not \"" + options.OutputFile + "\"";
        return std::nullopt;
    }
    return options;
}

std::string TimeLapseUsage() {
    return R"(Usage: fotello-snap timelapse --output FILE [OPTION]...
Makes a video of the archive's pictures: H.264 in MP4 (FILE.mp4, plays in
every browser) or VP9 in WebM (FILE.webm). Unreadable pictures are skipped
and counted; the video appears only when it is complete.

  --output FILE     the video to write (.mp4 or .webm)
  --from WHEN       first moment, yyyy-mm-dd [hh:mm[:ss]] (default: the first picture)
  --to WHEN         last moment, included; a date alone takes the whole day
  --camera 1|2      that camera's pictures (its prefix, or none); default both
  --fps N           frames per second (default 25)
  --size SIZE       captured (default), 720p or 1080p (letterboxed)
  --folder DIR      the archive folder (default: the settings file's)
  --settings FILE   Fotello settings file (default: the one Fotello uses)
  --quiet           print nothing but errors (no progress line)
)";
}

int RunTimeLapse(const TTimeLapseOptions& options, const std::string& executablePath,
                 std::ostream& out, std::ostream& err, const std::atomic<bool>& stop,
                 bool progressLine) {
    std::string folder;
    // --folder skips the settings file entirely, so a missing settings file is then no error.
    if (options.Folder) {
        folder = *options.Folder;
    } else {
        const TSettingsFiles files = WindowSettingsFiles(executablePath);
        // A file named with --settings is both read and used for the program folder; otherwise the
        // window's read file is read and its save file's folder is the program folder.
        const std::string settingsPath = options.SettingsFile.value_or(files.Read);
        if (const std::string problem = SettingsFileProblem(settingsPath); !problem.empty()) {
            err << "fotello-snap: " << problem << " (name the archive with --folder)\n";
            return kSnapNoSettings;
        }
        const std::string programFolder = FolderOf(options.SettingsFile.value_or(files.Save));
        TCameraChannel cameras[2] = {MakeCameraChannel(0, programFolder),
                                     MakeCameraChannel(1, programFolder)};
        TGeneralSettings general;
        LoadSettings(settingsPath, cameras[0], cameras[1], general, programFolder);
        folder = general.ArchiveFolder;
    }
    std::error_code fsError;
    // is_directory with an error code returns false instead of throwing, so an unreadable path is
    // reported as not found.
    if (folder.empty() || !std::filesystem::is_directory(folder, fsError)) {
        err << "fotello-snap: archive folder \"" << folder << "\" not found\n";
        return kSnapWriteFailed;
    }

    // Without --from or --to the range runs from year 1000 to the end of 9999, which takes in
    // every picture.
    TLocalTime from{1000, 1, 1, 0, 0, 0, 0, 0};
    TLocalTime to{9999, 12, 31, 23, 59, 59, 0, 0};
    // Dereferencing is safe because ParseTimeLapseOptions rejected any text that ParseLocalTime
    // cannot read.
    if (!options.From.empty()) from = *ParseLocalTime(options.From, false);
    if (!options.To.empty()) to = *ParseLocalTime(options.To, true);

    TTimeLapseJob job;
    job.Pictures = ArchivePicturesBetween(folder, options.Camera, from, to, SystemLocalTime().Year);
    job.FramesPerSecond = options.FramesPerSecond;
    job.Size = options.Size;
    job.Format = *VideoFormatForPath(options.OutputFile);
    job.OutputPath = options.OutputFile;
    // An empty selection ends the run before any video file is started.
    if (job.Pictures.empty()) {
        err << "fotello-snap: no archive pictures in " << folder << " for that choice\n";
        return kSnapWriteFailed;
    }

    const bool showProgress = progressLine && !options.Quiet;
    int shownPercent = -1;
    const TTimeLapseResult result = MakeTimeLapse(
        job,
        [&](int done, int total) {
            // Integer percent: 37 of 200 gives 18, and a total of 0 counts as done at 100.
            const int percent = total > 0 ? done * 100 / total : 100;
            // A line is written only when the percent changes, so at most 101 updates appear
            // whatever the number of pictures.
            if (!showProgress || percent == shownPercent) return;
            shownPercent = percent;
            out << "\r" << done << " of " << total << " pictures (" << percent << "%)" << std::flush;
        },
        stop);
    // The carriage return and the terminal's erase-to-end-of-line sequence clear the progress line
    // before the summary.
    if (showProgress) out << "\r\033[K" << std::flush;
    const std::string summary = TimeLapseSummary(job, result);
    // A failed or stopped video goes to err with exit code 1. A successful summary is printed only
    // when not quiet.
    if (!result.Ok) {
        err << "fotello-snap: " << summary << "\n";
        return kSnapWriteFailed;
    }
    if (!options.Quiet) out << summary << std::endl;
    return kSnapOk;
}
