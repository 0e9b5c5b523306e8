#pragma once

#include <atomic>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "TimeLapseEncoder.h"

// "fotello-snap timelapse": a video of archive pictures.
struct TTimeLapseOptions {
    std::optional<std::string> SettingsFile;  // for the archive folder
    std::optional<std::string> Folder;        // instead of the settings file's
    std::string From;                         // empty: the first picture
    std::string To;                           // empty: the last picture
    int Camera = 0;                           // 0 both, 1 or 2
    int FramesPerSecond = 25;
    TVideoSize Size = TVideoSize::AsCaptured;
    std::string OutputFile;
    bool Quiet = false;
};

// Reads the arguments after "timelapse". On a mistake returns nothing and
// sets `error` to a one-line explanation.
std::optional<TTimeLapseOptions> ParseTimeLapseOptions(const std::vector<std::string>& arguments,
                                                       std::string& error);

std::string TimeLapseUsage();

// Makes the video. `progressLine`: keep one line on the terminal up to date.
// `stop` cancels, leaving no video. Returns a fotello-snap exit code.
int RunTimeLapse(const TTimeLapseOptions& options, const std::string& executablePath,
                 std::ostream& out, std::ostream& err, const std::atomic<bool>& stop,
                 bool progressLine);
