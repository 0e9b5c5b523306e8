/*
 * Lists the system's video capture devices through a GStreamer device monitor, appends the
 * settings-file sources, and finds a device again by a key built from its name and path.
 * ListSources gives each entry its position, ListDevices keeps only the entries, and FindDevice
 * relists on every call and compares keys. Every GstDevice is held by a shared_ptr whose deleter
 * drops its reference.
 */
#include "DeviceList.h"

#include "GStreamerInit.h"

namespace {

// Takes ownership of a GLib-allocated string and frees it; null gives an empty string.
std::string TakeString(gchar* text) {
    std::string result = text ? text : "";
    g_free(text);
    return result;
}

// Name plus the device node (or PipeWire object) where the provider tells
// it, so that two cameras of the same model stay apart.
std::string KeyOf(GstDevice* device) {
    std::string key = TakeString(gst_device_get_display_name(device));
    GstStructure* properties = gst_device_get_properties(device);
    if (!properties) return key;
    // The first field present wins, in this order; the key is then name, newline, path. With none
    // of them the name alone is the key, so two same-model cameras without a path share one.
    for (const char* field : {"api.v4l2.path", "device.path", "object.path"}) {
        if (const gchar* path = gst_structure_get_string(properties, field)) {
            key += '\n';
            key += path;
            break;
        }
    }
    // Freed only here; the early return above has nothing to free.
    gst_structure_free(properties);
    return key;
}

std::vector<std::shared_ptr<GstDevice>> SystemVideoDevices() {
    // GStreamer must be initialised before the monitor is created.
    EnsureGStreamer();
    std::vector<std::shared_ptr<GstDevice>> devices;
    GstDeviceMonitor* monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, "Video/Source", nullptr);
    // Not started: the monitor then probes the providers once, right now.
    GList* listed = gst_device_monitor_get_devices(monitor);
    for (GList* item = listed; item; item = item->next)
        devices.emplace_back(GST_DEVICE(item->data), [](GstDevice* d) { gst_object_unref(d); });
    g_list_free(listed);  // the references now belong to `devices`
    gst_object_unref(monitor);
    return devices;
}

}  // namespace

std::vector<TListedSource> ListSources(const std::vector<TSourceDefinition>& sources) {
    std::vector<TListedSource> listed;
    // System devices come first, then the settings-file sources; Position is the index in the
    // combined list.
    for (auto& device : SystemVideoDevices()) {
        TListedSource entry;
        entry.Entry.Position = static_cast<int>(listed.size());
        entry.Entry.FriendlyName = TakeString(gst_device_get_display_name(device.get()));
        entry.DeviceKey = KeyOf(device.get());
        // Moved only after the display name and key have been read from it.
        entry.Device = std::move(device);
        listed.push_back(std::move(entry));
    }
    for (const TSourceDefinition& source : sources) {
        TListedSource entry;
        entry.Entry.Position = static_cast<int>(listed.size());
        entry.Entry.FriendlyName = source.Name;
        entry.Definition = source;
        listed.push_back(std::move(entry));
    }
    return listed;
}

std::vector<TDeviceEntry> ListDevices(const std::vector<TSourceDefinition>& sources) {
    std::vector<TDeviceEntry> entries;
    for (const TListedSource& listed : ListSources(sources)) entries.push_back(listed.Entry);
    return entries;
}

// Probes the providers on every call; the first device with a matching key is returned, the rest
// are released when the listing goes out of scope.
std::shared_ptr<GstDevice> FindDevice(const std::string& deviceKey) {
    for (auto& device : SystemVideoDevices())
        if (KeyOf(device.get()) == deviceKey) return device;
    return nullptr;
}
