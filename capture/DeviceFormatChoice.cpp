/*
 * Reads a device's GStreamer caps into plain format records and picks the one to request;
 * DeviceFormatsOf feeds ChooseDeviceFormat, and IsCompressed then tells whether the chosen format
 * needs a decoder.
 */
#include "DeviceFormatChoice.h"

#include <algorithm>

#include "PictureLimits.h"

namespace {
constexpr const char* kRaw = "video/x-raw";
constexpr const char* kJpeg = "image/jpeg";

// The largest value a caps field allows (a number or a range).
int LargestOf(const GstStructure* structure, const char* field) {
    const GValue* value = gst_structure_get_value(structure, field);
    // A missing field, or a value that is neither an int, an int range nor a list, counts as 0.
    if (!value) return 0;
    if (G_VALUE_HOLDS_INT(value)) return g_value_get_int(value);
    if (GST_VALUE_HOLDS_INT_RANGE(value)) return gst_value_get_int_range_max(value);
    if (GST_VALUE_HOLDS_LIST(value)) {
        int largest = 0;
        // Only plain ints in the list count; ranges or other values nested in it are skipped, and
        // an empty list gives 0.
        for (guint i = 0; i < gst_value_list_get_size(value); ++i) {
            const GValue* item = gst_value_list_get_value(value, i);
            if (G_VALUE_HOLDS_INT(item)) largest = std::max(largest, g_value_get_int(item));
        }
        return largest;
    }
    return 0;
}
}  // namespace

std::vector<TDeviceFormat> DeviceFormatsOf(const GstCaps* caps) {
    std::vector<TDeviceFormat> formats;
    if (!caps) return formats;
    for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
        const GstStructure* structure = gst_caps_get_structure(caps, i);
        // One record per caps structure, width and height each taken at their own largest value.
        formats.push_back({gst_structure_get_name(structure), LargestOf(structure, "width"),
                           LargestOf(structure, "height")});
    }
    return formats;
}

std::optional<TDeviceFormat> ChooseDeviceFormat(const std::vector<TDeviceFormat>& offered) {
    std::optional<TDeviceFormat> best;
    for (const TDeviceFormat& format : offered) {
        // Any other media type is skipped.
        if (format.Media != kRaw && format.Media != kJpeg) continue;
        std::string ignored;
        // The message is not needed here; an unacceptable size just drops the offer.
        if (!PictureSizeAcceptable(format.Width, format.Height, 0, 0, ignored)) continue;
        if (!best) {
            best = format;
            continue;
        }
        // 64-bit products so large sides cannot overflow int. A raw offer replaces a JPEG one of
        // the same pixel count, e.g. raw 1280x720 after JPEG 1280x720; otherwise only a strictly
        // larger picture wins, so the first of equal offers stays.
        const int64_t pixels = int64_t(format.Width) * format.Height;
        const int64_t bestPixels = int64_t(best->Width) * best->Height;
        const bool rawAtSameSize = pixels == bestPixels && format.Media == kRaw && best->Media != kRaw;
        if (pixels > bestPixels || rawAtSameSize) best = format;
    }
    return best;
}

bool IsCompressed(const TDeviceFormat& format) {
    // Everything not raw counts as compressed; after ChooseDeviceFormat that means JPEG.
    return format.Media != kRaw;
}
