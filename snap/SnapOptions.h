#pragma once

#include <optional>
#include <string>
#include <vector>

// The command line of fotello-snap.
struct TSnapOptions {
    std::optional<std::string> SettingsFile;  // default: beside the executable
    int Camera = 1;                           // 1 or 2
    std::optional<std::string> Source;        // a source's name or a URI
    std::optional<std::string> OutputFile;
    std::optional<int> Count;                 // default: 1, or endless with --every
    std::optional<double> EverySeconds;
    bool EveryInterval = false;               // --every interval: the camera's own
    bool Archive = false;
    bool Publish = false;                     // --publish: also when --output names another file
    bool Quiet = false;
    std::optional<std::string> ServeAddress;  // --serve [ADDRESS:]PORT
    std::optional<int> ServePort;
    double FirstFrameTimeout = 10.0;
    // How long the first snapshot may wait for the light to settle; default:
    // 3 seconds for a camera device, none for other sources.
    std::optional<double> SettleSeconds;
    bool Help = false;
    bool Version = false;
};

// Reads the arguments after the program name. On a mistake returns nothing
// and sets `error` to a one-line explanation.
std::optional<TSnapOptions> ParseSnapOptions(const std::vector<std::string>& arguments,
                                             std::string& error);

std::string SnapUsage();
