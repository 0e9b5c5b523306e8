#include "GStreamerInit.h"

#include <gst/gst.h>

#include <mutex>

void EnsureGStreamer() {
    static std::once_flag once;
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
}
