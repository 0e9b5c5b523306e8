#pragma once

#include <optional>
#include <string>
#include <vector>

#include "CameraChannel.h"
#include "GeneralSettings.h"
#include "VideoSource.h"

// The settings file: the executable's path with the extension ".ini". Where
// the program folder is not writable (an installed copy), saves go to the same
// file name in the per-user configuration folder, which is created; reads
// come from there once that file exists, before that from beside the
// executable.
struct TSettingsFiles {
    std::string Read;
    std::string Save;
};
TSettingsFiles SettingsFiles(const std::string& executablePath);
// The file saves go to.
std::string SettingsFilePath(const std::string& executablePath);

// Reads every stored setting of both cameras and the general settings: a
// missing key or an invalid value gives the key's default, and so does every
// key of a file that is missing or cannot be read. The file names default to
// `programFolder` (ending with "/") and the camera's file name. Then each
// camera's save flags put unsaved adjustments back to their defaults.
// Returns the video sources of the section "Sources" ("Name=URI" lines) in
// file order.
std::vector<TSourceDefinition> LoadSettings(const std::string& path, TCameraChannel& camera1,
                                            TCameraChannel& camera2, TGeneralSettings& general,
                                            const std::string& programFolder);

// Writes every stored setting, whatever the save flags say, into the file
// as it is now: keys already there keep their place, new keys go to the end
// of their section, and what the program does not know (the "Sources"
// section, comments, other sections) stays as it is. AutoSelectDevice
// becomes `camera1Device`, camera 1's chosen device position; with none
// chosen, the value read at start is written back.
// The whole file is replaced at once, so a failure leaves the old file as it
// was; it returns false with the reason in `error`. A file that exists but
// cannot be read is not overwritten, so that nothing it holds is lost; nor
// is one made read-only (by its owner, or for this user).
// Where `path` does not exist yet, the save starts from the file
// `startFrom` (the settings read at start from elsewhere), so that its
// unknown keys and sections come along.
bool SaveSettings(const std::string& path, const TCameraChannel& camera1,
                  const TCameraChannel& camera2, const TGeneralSettings& general,
                  std::optional<int> camera1Device, std::string* error = nullptr,
                  const std::string& startFrom = {});
