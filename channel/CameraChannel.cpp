/*
 * Holds the fixed per-camera constants and builds camera channels from them; ApplySaveFlags resets
 * unsaved adjustments once the settings have been read.
 */
#include "CameraChannel.h"

#include "CameraConstants.h"
#include "FolderPath.h"

namespace {
const TCameraConstants kCameras[2] = {
    {0, "Camera 1", "untitled.jpg", "Cam1-", 18, 23, "Alternative Active", false, false, true,
     true, "Camera1", ""},
    {1, "Camera 2", "untitled1.jpg", "Cam2-", 20, 20, "Alternative active", true, true, false,
     false, "Camera2", "1"},
};
}  // namespace

// Any index but 0 gets camera 2's entry, so no index reads outside the two-entry table.
const TCameraConstants& CameraConstants(int index) { return kCameras[index == 0 ? 0 : 1]; }

TCameraChannel MakeCameraChannel(int index, const std::string& programFolder) {
    TCameraChannel channel;
    channel.OutputFile = PathInFolder(programFolder, CameraConstants(index).DefaultFileName);
    // The alternative picture starts out as the same file as the output.
    channel.AlternativeFile = channel.OutputFile;
    return channel;
}

void ApplySaveFlags(TCameraChannel& c) {
    // Defaults come from a default-built channel, so they follow the header's initialisers; one
    // colour box covers Red, Green, Blue and Mono.
    const TCameraChannel defaults;
    if (!c.SaveBrightness) c.Brightness = defaults.Brightness;
    if (!c.SaveZoom) c.Zoom = defaults.Zoom;
    if (!c.SaveContrast) c.Contrast = defaults.Contrast;
    if (!c.SaveQuality) c.Quality = defaults.Quality;
    if (!c.SaveSharpness) c.Sharpness = defaults.Sharpness;
    if (!c.SaveColour) {
        c.Red = defaults.Red;
        c.Green = defaults.Green;
        c.Blue = defaults.Blue;
        c.Mono = defaults.Mono;
    }
}
