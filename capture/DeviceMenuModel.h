#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "VideoSource.h"

// The two device menus (camera 1, camera 2) as plain data: entries, tags,
// checks and enables. The main window mirrors it into its menus.

inline constexpr int kCameraCount = 2;
inline constexpr int kMenuDeviceLimit = 10;  // the tag scheme has room for ten
inline constexpr int kCamera2TagOffset = 10;
inline constexpr int kStopCamera1Tag = 20;
inline constexpr int kStopCamera2Tag = 21;
inline constexpr int kNetworkCamera1Tag = 22;
inline constexpr int kNetworkCamera2Tag = 23;
inline constexpr const char* kStopCaption = "Stop";
inline constexpr const char* kNetworkCameraCaption = "Network camera...";
inline constexpr const char* kNoCameraCaption = "No camera found";
inline constexpr const char* kSeparatorCaption = "-";

struct TDeviceMenuItem {
    std::string Caption;
    std::optional<int> Tag;  // none for the separator and the "no camera" line
    bool IsSeparator = false;
    bool Checked = false;
    bool Enabled = true;
    bool operator==(const TDeviceMenuItem&) const = default;
};

// What choosing an entry asks for.
struct TDeviceMenuCommand {
    enum class TKind { OpenDevice, Stop, NetworkCamera };
    TKind Kind = TKind::OpenDevice;
    int Camera = 0;    // 0 camera 1, 1 camera 2
    int Position = 0;  // OpenDevice only
    bool operator==(const TDeviceMenuCommand&) const = default;
};

int DeviceMenuTag(int camera, int position);
int StopMenuTag(int camera);
int NetworkCameraMenuTag(int camera);
// nullopt for a tag that no entry carries.
std::optional<TDeviceMenuCommand> DecodeDeviceMenuTag(int tag);

class TDeviceMenuModel {
  public:
    // Builds both menus from the device list: the devices (past the tenth
    // left out), "Network camera...", a separator and "Stop". No devices:
    // a disabled line saying so, then "Network camera...".
    explicit TDeviceMenuModel(const std::vector<TDeviceEntry>& devices);

    const std::vector<TDeviceMenuItem>& Items(int camera) const { return Menus_.at(camera); }
    int DeviceCount() const { return DeviceCount_; }
    bool HasDevice(int position) const { return position >= 0 && position < DeviceCount_; }
    // The device's caption (the title bar takes it when it is chosen).
    const std::string& DeviceCaption(int position) const { return Menus_[0].at(position).Caption; }

    // A camera chose the device at `position`: it alone is checked in that
    // camera's menu, and it is the one disabled entry of the other menu.
    void Choose(int camera, int position);
    // A camera stopped: nothing checked in its menu, everything enabled in
    // the other.
    void Stop(int camera);
    std::optional<int> Chosen(int camera) const;

  private:
    std::array<std::vector<TDeviceMenuItem>, kCameraCount> Menus_;
    int DeviceCount_ = 0;
};

// The device camera 1 opens by itself at start-up: with exactly one device
// listed, or with `autoSelect` on, and only when `autoSelectDevice` is a
// device of the menus. `listedDevices` is the whole list's length.
std::optional<int> StartupDeviceChoice(int listedDevices, bool autoSelect, int autoSelectDevice);
