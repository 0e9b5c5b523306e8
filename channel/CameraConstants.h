#pragma once

#include <string>

#include "CameraChannel.h"

// Everything that differs between camera 1 and camera 2, kept in one place.
struct TCameraConstants {
    int Index;                        // 0 for camera 1, 1 for camera 2
    const char* Name;                 // "Camera 1"
    const char* DefaultFileName;      // output and alternative picture
    const char* ArchivePrefix;        // prefix of alternative-time archive copies
    int ViewLeft320;                  // placement of a 320 x 240 picture
    int ViewTop320;
    const char* AltActiveText;        // status text while the alternative is written
    bool ArchivesAsTiff;              // ".tif" output is archived as TIFF
    bool SwitchesFastUpdateOffForAlternative;
    bool EqualHoursKeepState;         // "between hours" with equal hours
    bool HasAutoSelect;
    const char* SettingsSection;      // "Camera1"
    const char* KeySuffix;            // "" or "1"
};

const TCameraConstants& CameraConstants(int index);

// A channel with the first-start defaults of camera `index` (0 or 1), its
// file names in `programFolder` (which ends with a "/").
TCameraChannel MakeCameraChannel(int index, const std::string& programFolder);
