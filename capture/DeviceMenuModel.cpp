/*
 * Builds and updates the two camera device menus as data and maps menu tags to commands and back.
 * Camera 1's devices carry tags 0-9, camera 2's 10-19, Stop 20 and 21, Network camera 22 and 23.
 * Choose and Stop change both menus together, so a device open in one camera cannot be picked in
 * the other. Device entries sit at indices 0 to DeviceCount_ - 1 of each menu, which every loop
 * here relies on.
 */
#include "DeviceMenuModel.h"

#include <algorithm>

namespace {
int OtherCamera(int camera) {
    // Meaningful only for 0 and 1; callers check IsCamera first.
    return 1 - camera;
}
bool IsCamera(int camera) {
    return camera == 0 || camera == 1;
}
}  // namespace

int DeviceMenuTag(int camera, int position) {
    // Example: camera index 1, position 3 gives tag 13.
    return position + camera * kCamera2TagOffset;
}

int StopMenuTag(int camera) {
    return camera == 0 ? kStopCamera1Tag : kStopCamera2Tag;
}

int NetworkCameraMenuTag(int camera) {
    return camera == 0 ? kNetworkCamera1Tag : kNetworkCamera2Tag;
}

std::optional<TDeviceMenuCommand> DecodeDeviceMenuTag(int tag) {
    using TKind = TDeviceMenuCommand::TKind;
    // Decoding does not check that a device is listed at that position; HasDevice does that for
    // Choose.
    if (tag >= 0 && tag < kCamera2TagOffset) return TDeviceMenuCommand{TKind::OpenDevice, 0, tag};
    if (tag >= kCamera2TagOffset && tag < kCamera2TagOffset + kMenuDeviceLimit)
        return TDeviceMenuCommand{TKind::OpenDevice, 1, tag - kCamera2TagOffset};
    if (tag == kStopCamera1Tag) return TDeviceMenuCommand{TKind::Stop, 0, 0};
    if (tag == kStopCamera2Tag) return TDeviceMenuCommand{TKind::Stop, 1, 0};
    if (tag == kNetworkCamera1Tag) return TDeviceMenuCommand{TKind::NetworkCamera, 0, 0};
    if (tag == kNetworkCamera2Tag) return TDeviceMenuCommand{TKind::NetworkCamera, 1, 0};
    return std::nullopt;
}

TDeviceMenuModel::TDeviceMenuModel(const std::vector<TDeviceEntry>& devices)
    : DeviceCount_(std::min(static_cast<int>(devices.size()), kMenuDeviceLimit)) {
    for (int camera = 0; camera < kCameraCount; ++camera) {
        auto& menu = Menus_[camera];
        // A new user sees where to start.
        if (DeviceCount_ == 0) {
            // No tag, not a separator, not checked, disabled.
            menu.push_back({kNoCameraCaption, std::nullopt, false, false, false});
            // DeviceCount_ is 0 here, so Choose, Stop and Chosen never touch these two entries.
            menu.push_back({kNetworkCameraCaption, NetworkCameraMenuTag(camera)});
            continue;
        }
        for (int position = 0; position < DeviceCount_; ++position)
            menu.push_back({devices[position].FriendlyName, DeviceMenuTag(camera, position)});
        menu.push_back({kNetworkCameraCaption, NetworkCameraMenuTag(camera)});
        menu.push_back({kSeparatorCaption, std::nullopt, true});
        menu.push_back({kStopCaption, StopMenuTag(camera)});
    }
}

void TDeviceMenuModel::Choose(int camera, int position) {
    // An unknown camera or a position without a device changes nothing.
    if (!IsCamera(camera) || !HasDevice(position)) return;
    auto& own = Menus_[camera];
    auto& other = Menus_[OtherCamera(camera)];
    for (int p = 0; p < DeviceCount_; ++p) {
        // Entries the other menu disabled for an earlier choice are enabled again; only the new
        // position stays disabled there.
        own[p].Checked = p == position;
        other[p].Enabled = p != position;
    }
}

void TDeviceMenuModel::Stop(int camera) {
    if (!IsCamera(camera)) return;
    auto& own = Menus_[camera];
    auto& other = Menus_[OtherCamera(camera)];
    for (int p = 0; p < DeviceCount_; ++p) {
        own[p].Checked = false;
        // The own menu's Enabled flags are left as they are.
        other[p].Enabled = true;
    }
}

std::optional<int> TDeviceMenuModel::Chosen(int camera) const {
    if (!IsCamera(camera)) return std::nullopt;
    // Choose leaves at most one device checked, so the first checked one is the answer.
    for (int p = 0; p < DeviceCount_; ++p)
        if (Menus_[camera][p].Checked) return p;
    return std::nullopt;
}

std::optional<int> StartupDeviceChoice(int listedDevices, bool autoSelect, int autoSelectDevice) {
    // With exactly one device listed autoSelect is not needed; otherwise it is. Example: 12
    // listed, autoSelect on, device 10: inMenus is 10, so nothing is opened.
    if (listedDevices != 1 && !autoSelect) return std::nullopt;
    const int inMenus = std::min(listedDevices, kMenuDeviceLimit);
    if (autoSelectDevice < 0 || autoSelectDevice >= inMenus) return std::nullopt;
    return autoSelectDevice;
}
