#pragma once

#include <gst/gst.h>

#include <memory>
#include <string>
#include <vector>

#include "VideoSource.h"

// One entry of the device list with what it takes to open it: a device of
// the system, or a source of the settings file.
struct TListedSource {
    TDeviceEntry Entry;
    std::shared_ptr<GstDevice> Device;  // null for a settings-file source
    std::string DeviceKey;              // finds the same device in a later listing
    TSourceDefinition Definition;       // the settings-file source
};

// The system's video capture devices in the device monitor's order, then the
// given sources, positions counted from 0 over both.
std::vector<TListedSource> ListSources(const std::vector<TSourceDefinition>& sources);

// The device with this key in a fresh listing of the system's devices; null
// while it is not there (unplugged).
std::shared_ptr<GstDevice> FindDevice(const std::string& deviceKey);
