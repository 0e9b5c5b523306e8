#include "TimeLapseEncoder.h"

#include <fcntl.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "FrameGeometry.h"
#include "ImageFiles.h"

namespace fs = std::filesystem;

namespace {

void InitGStreamer() {
    static std::once_flag once;
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

// One picture made ready for the encoder: BGR rows of the video's size,
// each row padded to four bytes as GStreamer lays out raw video (as the
// frame bitmap keeps them).
struct TPreparedFrame {
    bool Ok = false;
    TFrameBitmap Image;
};

std::optional<TFrameBitmap> ReadPicture(const std::string& path) {
    try {
        TPictureLoadResult loaded = LoadPictureAnyCase(path);
        if (!loaded.Ok || loaded.Picture.IsEmpty()) return std::nullopt;
        if (loaded.Picture.PixelFormat() == 24) return std::move(loaded.Picture);
        return ConvertTo24Bit(loaded.Picture);
    } catch (...) {
        return std::nullopt;
    }
}

// The picture scaled to fit width x height, keeping its proportions, centred
// on black. Done with the program's own resize, so that fotello-snap needs
// no Qt GUI for it.
TFrameBitmap FitInto(const TFrameBitmap& picture, int width, int height) {
    if (picture.Width() == width && picture.Height() == height) return picture;
    const int64_t w = picture.Width(), h = picture.Height();
    int64_t fitWidth = width, fitHeight = std::max<int64_t>(1, (h * width + w / 2) / w);
    if (fitHeight > height) {
        fitHeight = height;
        fitWidth = std::max<int64_t>(1, (w * height + h / 2) / h);
    }
    TFrameBitmap scaled = picture;
    ImgResize(scaled, static_cast<int>(fitWidth), static_cast<int>(fitHeight));
    TFrameBitmap canvas;
    canvas.SetSize(width, height, 24);  // black
    const int copyWidth = std::min(scaled.Width(), width);
    const int copyHeight = std::min(scaled.Height(), height);
    const int left = (width - copyWidth) / 2, top = (height - copyHeight) / 2;
    for (int y = 0; y < copyHeight; ++y)
        std::memcpy(canvas.Row(top + y) + static_cast<size_t>(left) * 3, scaled.Row(y),
                    static_cast<size_t>(copyWidth) * 3);
    return canvas;
}

TPreparedFrame Prepare(const std::string& path, int width, int height) {
    TPreparedFrame prepared;
    if (auto picture = ReadPicture(path)) {
        prepared.Image = FitInto(*picture, width, height);
        prepared.Ok = true;
    }
    return prepared;
}

// The process's umask, read without changing it: setting it to read it
// would race with files made on other threads meanwhile.
mode_t CurrentUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0) {
            unsigned long mask = 022;
            std::sscanf(line.c_str() + 6, "%lo", &mask);
            return static_cast<mode_t>(mask & 0777);
        }
    return 022;
}

// The mode the video gets: that of the file it replaces, so a web server
// that could read it still can, else 0666 less the umask (mkstemp's 0600
// would lock the web server out).
mode_t ModeForVideo(const std::string& path) {
    struct stat old {};
    if (stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) return old.st_mode & 07777;
    return 0666 & ~CurrentUmask();
}

std::string GstErrorText(GstMessage* message) {
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    std::string text = error ? error->message : "unknown GStreamer error";
    if (error) g_error_free(error);
    g_free(debug);
    return text;
}

// The pipeline of one video; torn down (and its temporary file removed
// unless kept) when it goes out of scope.
class TEncoderPipeline {
public:
    ~TEncoderPipeline() {
        if (Pipeline_) {
            gst_element_set_state(Pipeline_, GST_STATE_NULL);
            gst_object_unref(Pipeline_);
        }
        if (Source_) gst_object_unref(Source_);
        if (!Kept_ && !TempPath_.empty()) ::unlink(TempPath_.c_str());
    }

    bool Open(const TTimeLapseJob& job, int width, int height, std::string& error) {
        // The temporary file is made (exclusively) here; the sink rewrites it.
        const fs::path output(job.OutputPath);
        std::string hidden(".");
        hidden += output.filename().string();
        hidden += ".XXXXXX";
        std::string pattern =
            (output.parent_path().empty() ? fs::path(".") : output.parent_path()) / hidden;
        const int fd = mkstemp(pattern.data());
        if (fd >= 0) fchmod(fd, ModeForVideo(job.OutputPath));
        if (fd < 0) {
            error.assign("cannot write in the folder of ").append(job.OutputPath).append(": ");
            error.append(std::strerror(errno));
            return false;
        }
        ::close(fd);
        TempPath_ = pattern;

        const bool h264 = job.Format == TVideoFormat::Mp4H264;
        // x264's own default quality (constant rate factor 23): the element's
        // default of a fixed 2 Mbit/s is far too much for a small picture and
        // too little for 1080p.
        const std::string encoder =
            h264 ? "x264enc pass=qual quantizer=23 ! video/x-h264,profile=high ! mp4mux faststart=true"
                 : "vp9enc ! webmmux";
        const std::string description =
            "appsrc name=source format=time block=true max-bytes=" +
            std::to_string(std::max<size_t>(4u << 20, size_t(width) * height * 3 * 8)) +
            " ! videoconvert ! video/x-raw,format=I420 ! " + encoder + " ! filesink name=sink";
        GError* parseError = nullptr;
        Pipeline_ = gst_parse_launch(description.c_str(), &parseError);
        if (parseError) {
            error = std::string("cannot build the encoder (") + parseError->message +
                    "); is the GStreamer package for " + (h264 ? "x264enc" : "vp9enc") +
                    " installed?";
            g_error_free(parseError);
            return false;
        }
        if (!Pipeline_) {
            error = "cannot build the encoder";
            return false;
        }
        Source_ = gst_bin_get_by_name(GST_BIN(Pipeline_), "source");
        GstElement* sink = gst_bin_get_by_name(GST_BIN(Pipeline_), "sink");
        g_object_set(sink, "location", TempPath_.c_str(), nullptr);
        gst_object_unref(sink);
        GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGR", "width",
                                            G_TYPE_INT, width, "height", G_TYPE_INT, height,
                                            "framerate", GST_TYPE_FRACTION, job.FramesPerSecond, 1,
                                            "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
        gst_app_src_set_caps(GST_APP_SRC(Source_), caps);
        gst_caps_unref(caps);
        if (gst_element_set_state(Pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
            error = "cannot start the encoder";
            return false;
        }
        Fps_ = job.FramesPerSecond;
        return true;
    }

    bool Push(const TFrameBitmap& image, std::string& error) {
        const gsize size = static_cast<gsize>(image.Stride()) * static_cast<gsize>(image.Height());
        GstBuffer* buffer = gst_buffer_new_allocate(nullptr, size, nullptr);
        gst_buffer_fill(buffer, 0, image.Bits(), size);
        const GstClockTime start = gst_util_uint64_scale(Count_, GST_SECOND, Fps_);
        const GstClockTime end = gst_util_uint64_scale(Count_ + 1, GST_SECOND, Fps_);
        GST_BUFFER_PTS(buffer) = start;
        GST_BUFFER_DURATION(buffer) = end - start;
        ++Count_;
        if (gst_app_src_push_buffer(GST_APP_SRC(Source_), buffer) != GST_FLOW_OK) {
            error = PendingError();
            if (error.empty()) error = "the encoder stopped";
            return false;
        }
        error = PendingError();
        return error.empty();
    }

    // Ends the stream and waits until the file is complete.
    bool Finish(std::string& error) {
        gst_app_src_end_of_stream(GST_APP_SRC(Source_));
        GstBus* bus = gst_element_get_bus(Pipeline_);
        GstMessage* message = gst_bus_timed_pop_filtered(
            bus, GST_CLOCK_TIME_NONE, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        gst_object_unref(bus);
        if (message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) error = GstErrorText(message);
        if (message) gst_message_unref(message);
        gst_element_set_state(Pipeline_, GST_STATE_NULL);
        return error.empty();
    }

    // Puts the finished file in place of the output, durably.
    bool Commit(const std::string& outputPath, std::string& error) {
        const int fd = ::open(TempPath_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
        if (std::rename(TempPath_.c_str(), outputPath.c_str()) != 0) {
            error = "cannot write " + outputPath + ": " + std::strerror(errno);
            return false;
        }
        Kept_ = true;
        return true;
    }

private:
    std::string PendingError() {
        GstBus* bus = gst_element_get_bus(Pipeline_);
        GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
        gst_object_unref(bus);
        if (!message) return {};
        std::string text = GstErrorText(message);
        gst_message_unref(message);
        return text;
    }

    GstElement* Pipeline_ = nullptr;
    GstElement* Source_ = nullptr;
    std::string TempPath_;
    bool Kept_ = false;
    int Fps_ = 25;
    guint64 Count_ = 0;
};

std::pair<int, int> VideoSize(TVideoSize size, const TFrameBitmap& first) {
    switch (size) {
        case TVideoSize::Hd720: return {1280, 720};
        case TVideoSize::Hd1080: return {1920, 1080};
        default:
            // The encoders take even sizes only.
            return {(first.Width() + 1) & ~1, (first.Height() + 1) & ~1};
    }
}

}  // namespace

std::optional<TVideoFormat> VideoFormatForPath(const std::string& path) {
    std::string extension = fs::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".mp4") return TVideoFormat::Mp4H264;
    if (extension == ".webm") return TVideoFormat::WebmVp9;
    return std::nullopt;
}

TTimeLapseResult MakeTimeLapse(const TTimeLapseJob& job, const TTimeLapseProgress& progress,
                               const std::atomic<bool>& cancel) {
    TTimeLapseResult result;
    const int total = static_cast<int>(job.Pictures.size());
    if (job.FramesPerSecond < 1 || job.FramesPerSecond > 240) {
        result.Error = "frames per second must be between 1 and 240";
        return result;
    }
    if (job.OutputPath.empty()) {
        result.Error = "no output file";
        return result;
    }
    const auto skip = [&](const std::string& path) {
        if (result.Skipped++ == 0) result.FirstSkipped = path;
    };

    // The first readable picture sets the size.
    size_t next = 0;
    TFrameBitmap first;
    while (next < job.Pictures.size() && first.IsEmpty()) {
        if (cancel) {
            result.Cancelled = true;
            return result;
        }
        if (auto picture = ReadPicture(job.Pictures[next])) first = *picture;
        else skip(job.Pictures[next]);
        ++next;
        if (progress && first.IsEmpty()) progress(static_cast<int>(next), total);
    }
    if (first.IsEmpty()) {
        result.Error = total == 0 ? "no pictures to make a video of"
                                  : "none of the " + std::to_string(total) + " pictures could be read";
        return result;
    }
    std::tie(result.Width, result.Height) = VideoSize(job.Size, first);

    InitGStreamer();
    TEncoderPipeline pipeline;
    if (!pipeline.Open(job, result.Width, result.Height, result.Error)) return result;

    // Pictures are read and scaled a few ahead on other threads while the
    // encoder works on the ones before.
    const size_t window = std::max(2u, std::thread::hardware_concurrency()) * 2;
    std::deque<std::future<TPreparedFrame>> ahead;
    const auto launch = [&] {
        ahead.push_back(std::async(std::launch::async, Prepare, job.Pictures[next++],
                                   result.Width, result.Height));
    };
    while (next < job.Pictures.size() && ahead.size() < window) launch();

    int done = static_cast<int>(next - ahead.size());
    if (!pipeline.Push(FitInto(first, result.Width, result.Height), result.Error)) return result;
    ++result.Frames;
    if (progress) progress(done, total);
    while (!ahead.empty()) {
        if (cancel) {
            result.Cancelled = true;
            return result;  // the pipeline removes its file
        }
        TPreparedFrame frame = ahead.front().get();
        ahead.pop_front();
        const std::string& path = job.Pictures[next - ahead.size() - 1];
        if (next < job.Pictures.size()) launch();
        ++done;
        if (frame.Ok) {
            if (!pipeline.Push(frame.Image, result.Error)) return result;
            ++result.Frames;
        } else {
            skip(path);
        }
        if (progress) progress(done, total);
    }
    if (cancel) {
        result.Cancelled = true;
        return result;
    }
    if (!pipeline.Finish(result.Error) || !pipeline.Commit(job.OutputPath, result.Error))
        return result;
    result.Ok = true;
    return result;
}

std::string TimeLapseSummary(const TTimeLapseJob& job, const TTimeLapseResult& result) {
    if (result.Cancelled) return "Cancelled; no video was written.";
    if (!result.Ok) return "No video made: " + result.Error;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f",
                  static_cast<double>(result.Frames) / job.FramesPerSecond);
    std::string text = "Made " + fs::path(job.OutputPath).filename().string() + ": " +
                       std::to_string(result.Frames) + (result.Frames == 1 ? " frame, " : " frames, ") +
                       seconds + " seconds at " + std::to_string(job.FramesPerSecond) +
                       " frames per second";
    if (result.Skipped > 0)
        text += "; " + std::to_string(result.Skipped) +
                (result.Skipped == 1 ? " unreadable picture skipped (" : " unreadable pictures skipped (first: ") +
                fs::path(result.FirstSkipped).filename().string() + ")";
    return text;
}
