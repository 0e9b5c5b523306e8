#pragma once

#include <gst/gst.h>

#include <optional>
#include <string>
#include <vector>

// One picture format a capture device offers.
struct TDeviceFormat {
    std::string Media;  // "video/x-raw", "image/jpeg", ...
    int Width = 0;
    int Height = 0;
    bool operator==(const TDeviceFormat&) const = default;
};

// The formats of a device's caps; a size range counts by its largest size.
std::vector<TDeviceFormat> DeviceFormatsOf(const GstCaps* caps);

// What to ask the device for: the largest picture within the pixel budget
// in a form the pipeline can decode (raw, or JPEG through a decoder), raw
// where it comes at that size. Nothing when no offer is usable.
std::optional<TDeviceFormat> ChooseDeviceFormat(const std::vector<TDeviceFormat>& offered);

// Whether the chosen format needs a decoder before the converter.
bool IsCompressed(const TDeviceFormat& format);
