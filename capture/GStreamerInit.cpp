#include "GStreamerInit.h"

#include <gst/gst.h>

#include <cstdlib>
#include <mutex>

namespace {
// GStreamer's own warnings (g_warning in its core) speak of its internals:
// decodebin typefinding a web page races its own stream-start event and says
// "Got data flow before stream-start event" just before the program reports
// "not a video stream". What went wrong reaches the user through the bus and
// the camera's reason, in one clear line; these stay out of the user's
// output unless a developer asks for GStreamer's or GLib's debugging output.
void OnGStreamerWarning(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
    if (std::getenv("GST_DEBUG") || std::getenv("G_MESSAGES_DEBUG"))
        g_log_default_handler(domain, level, message, nullptr);
}
}  // namespace

void EnsureGStreamer() {
    static std::once_flag once;
    std::call_once(once, [] {
        gst_init(nullptr, nullptr);
        g_log_set_handler("GStreamer", G_LOG_LEVEL_WARNING, &OnGStreamerWarning, nullptr);
    });
}
