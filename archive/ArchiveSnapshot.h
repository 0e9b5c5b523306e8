#pragma once

#include <string>

#include "DateTimeFormat.h"
#include "FrameBitmap.h"
#include "GeneralSettings.h"
#include "ImageFiles.h"

// An archive folder is an existing folder other than the filesystem's root
// (an empty text means there is none).
bool IsUsableArchiveFolder(const std::string& folder);
bool IsRootFolder(const std::string& folder);

// What one archive action works with.
struct TArchiveSnapshotInput {
    const TFrameBitmap& Picture;    // the picture the channel's Snapshot page shows
    std::string OutputFile;         // its extension chooses the format
    int CameraIndex = 0;            // 0 camera 1, 1 camera 2 (only camera 2 writes ".tif")
    int PrefixSelector = 0;         // 0 none, 1 "Cam1-", 2 "Cam2-"
    bool SkipFolderCheck = false;   // camera 2's Archive button archives even without the folder
    TImageWriteSettings WriteSettings;
    TLocalTime Now;
};

// What happened, for the window to show.
struct TArchiveOutcome {
    bool Attempted = false;  // false: the archive folder is missing, nothing changed
    std::string Name;        // for "Last archive: "
    std::string FullPath;    // also stored in LastArchive
    bool Written = false;
    std::string Error;       // why the write failed
    // A BMP, WMF or TIFF failure, which the caller shows in a message box
    // (PNG, GIF and JPEG failures pass silently). The folder size is then
    // not refreshed.
    bool LoudError = false;
};

// Copies the picture into the archive folder under a dated name; where a file
// of that name is there already (a copy made in the same second), the name
// gets "-2", "-3" and so on. LastArchive takes the full path even when the write
// fails or the extension selects no format. The picture is not changed.
TArchiveOutcome ArchiveSnapshot(TGeneralSettings& settings, const TArchiveSnapshotInput& input);

// The BMP pixel format entry that keeps a picture's own depth (24-bit for a
// depth that no entry has).
int BmpPixelFormatOfDepth(int bitsPerPixel);
