#pragma once

#include <gst/gst.h>

#include <QCoreApplication>
#include <QImage>
#include <QString>
#include <QThread>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "GStreamerInit.h"
#include "VideoSource.h"

// Runs the event loop until `done` holds or the time is up; true if it held.
template <class TCondition>
bool WaitUntil(TCondition done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

// Runs the event loop for a while (timers, queued signals).
inline void RunEvents(std::chrono::milliseconds duration) {
    WaitUntil([] { return false; }, duration);
}

inline std::string FileUri(const std::filesystem::path& path) {
    gchar* uri = gst_filename_to_uri(path.c_str(), nullptr);
    std::string result = uri ? uri : "";
    g_free(uri);
    return result;
}

// Writes a short MJPEG video of `frames` moving frames at 30 per second.
inline bool WriteTestVideo(const std::filesystem::path& path, int frames, int width, int height) {
    EnsureGStreamer();
    const std::string description =
        "videotestsrc pattern=ball num-buffers=" + std::to_string(frames) +
        " ! video/x-raw,width=" + std::to_string(width) + ",height=" + std::to_string(height) +
        ",framerate=30/1 ! jpegenc ! avimux ! filesink name=out";
    GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
    if (!pipeline) return false;
    GstElement* out = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    g_object_set(out, "location", path.c_str(), nullptr);
    gst_object_unref(out);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* end = gst_bus_timed_pop_filtered(
        bus, 10 * GST_SECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ok = end && GST_MESSAGE_TYPE(end) == GST_MESSAGE_EOS;
    if (end) gst_message_unref(end);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ok;
}

// A picture whose pixels differ everywhere (odd width: GStreamer pads its rows).
inline QImage KnownPicture(int width = 37, int height = 23) {
    QImage picture(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(
                x, y, qRgb((x * 7 + y * 3) & 255, (x * 2 + y * 11) & 255, (x ^ y) * 5 & 255));
    return picture;
}

// Saves beside the destination, then renames: a reader never sees half a file.
inline bool SavePictureAtomically(const QImage& picture, const std::filesystem::path& path) {
    const std::filesystem::path partial = path.string() + ".part.png";
    if (!picture.save(QString::fromStdString(partial.string()), "PNG")) return false;
    std::error_code error;
    std::filesystem::rename(partial, path, error);
    return !error;
}

// The settings file's sources (a braced list alone would be ambiguous).
inline std::vector<TSourceDefinition> Sources(std::vector<TSourceDefinition> sources) {
    return sources;
}
