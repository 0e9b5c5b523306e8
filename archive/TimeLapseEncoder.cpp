#include "TimeLapseEncoder.h"

#include <fcntl.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "FrameGeometry.h"
#include "GStreamerInit.h"
#include "ImageFiles.h"
#include "JpegReader.h"
#include "JpegYuvReader.h"
#include "PictureClaim.h"
#include "PictureLimits.h"
#include "TemporaryName.h"
#include "Yuv420Frame.h"

namespace fs = std::filesystem;

namespace {

// One picture made ready for the encoder: 4:2:0 planes of the video's size.
struct TPreparedFrame {
    bool Ok = false;
    TYuv420Frame Image;
};

std::optional<TFrameBitmap> Bgr24(TPictureLoadResult loaded) {
    if (!loaded.Ok || loaded.Picture.IsEmpty()) return std::nullopt;
    if (loaded.Picture.PixelFormat() == 24) return std::move(loaded.Picture);
    return ConvertTo24Bit(loaded.Picture);
}

std::optional<TFrameBitmap> ReadPicture(const std::string& path) {
    try {
        return Bgr24(LoadPictureAnyCase(path));
    } catch (...) {
        return std::nullopt;
    }
}

bool HasJpegName(const std::string& path) {
    std::string extension = fs::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".jpg" || extension == ".jpeg";
}

// The picture scaled to fit width x height, keeping its proportions, centred
// on black. Done with the program's own resize, so that fotello-snap needs
// no Qt GUI for it.
// The largest size of w x h's proportions that fits width x height.
std::pair<int64_t, int64_t> Fitted(int64_t w, int64_t h, int64_t width, int64_t height) {
    int64_t fitWidth = width, fitHeight = std::max<int64_t>(1, (h * width + w / 2) / w);
    if (fitHeight > height) {
        fitHeight = height;
        fitWidth = std::max<int64_t>(1, (w * height + h / 2) / h);
    }
    return {fitWidth, fitHeight};
}

// Taken by value: the full-size picture is let go as soon as it is scaled.
TFrameBitmap FitInto(TFrameBitmap picture, int width, int height) {
    if (picture.Width() == width && picture.Height() == height) return picture;
    const auto [fitWidth, fitHeight] = Fitted(picture.Width(), picture.Height(), width, height);
    TFrameBitmap scaled = std::move(picture);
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

// Any picture but a JPEG of the video's size: fitted, converted once, and
// brought to the video's limited range.
TYuv420Frame VideoPlanes(TFrameBitmap picture, int width, int height) {
    TYuv420Frame planes = Yuv420FromBgr(FitInto(std::move(picture), width, height));
    ToLimitedRange(planes);
    return planes;
}

// A JPEG of the video's size hands its own planes to the encoder, so its
// colours are not subsampled a second time (only their range is changed);
// any other picture is decoded, fitted and converted once.
TPreparedFrame Prepare(const std::string& path, int width, int height) {
    TPreparedFrame prepared;
    try {
        std::optional<TFrameBitmap> picture;
        if (HasJpegName(path)) {
            std::vector<uint8_t> bytes;
            std::string error;
            if (!ReadPictureFile(path, bytes, error)) return prepared;
            if (auto planes = DecodeJpegToYuv420(bytes.data(), bytes.size(), width, height)) {
                ToLimitedRange(*planes);
                prepared.Image = std::move(*planes);
                prepared.Ok = true;
                return prepared;
            }
            picture = Bgr24(DecodeJpeg(bytes.data(), bytes.size()));
        } else {
            picture = ReadPicture(path);
        }
        if (picture) {
            prepared.Image = VideoPlanes(std::move(*picture), width, height);
            prepared.Ok = true;
        }
    } catch (...) {
        prepared = TPreparedFrame();
    }
    return prepared;
}

// What decoding one picture may cost at most: its pixels at up to 32 bits
// while they are decoded and converted; the largest picture allowed when
// its header does not say.
uint64_t DecodeCost(const std::string& path) {
    const uint64_t pixels =
        std::min(ClaimedPixels(path).value_or(kMaxPicturePixels), kMaxPicturePixels);
    return pixels * 4;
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
        if (!MuxerTempPath_.empty()) ::unlink(MuxerTempPath_.c_str());
    }

    bool Open(const TTimeLapseJob& job, int width, int height, std::string& error) {
        // The temporary files are made (exclusively) here, under the program's
        // own names beside the output, which a later run recognises as stale;
        // the sink rewrites the first, the MP4 muxer keeps its samples in the
        // second until it writes them after the header.
        TempPath_ = MakeTemporary(job.OutputPath, ModeForVideo(job.OutputPath), error);
        if (TempPath_.empty()) return false;
        const bool h264 = job.Format == TVideoFormat::Mp4H264;
        if (h264) {
            MuxerTempPath_ = MakeTemporary(job.OutputPath, 0600, error);
            if (MuxerTempPath_.empty()) return false;
        }

        // Constant quality, not the element's fixed 2 Mbit/s (far too much for
        // a small picture, too little for 1080p). The "faster" preset keeps
        // about x264's default look for three quarters of its processor time,
        // at a somewhat larger file. Limited range has fewer levels than the
        // pictures' full range, so each step of the encoder costs more of
        // their colour: quality 21 (not 22) and chroma two steps finer keep
        // it within 0.5 dB of what full range gave, at about the same size.
        const std::string encoder =
            h264 ? "x264enc pass=qual quantizer=21 speed-preset=faster "
                   "option-string=chroma-qp-offset=-2 ! video/x-h264,profile=high ! "
                   "mp4mux name=muxer "
                   "faststart=true"
                 : "vp9enc ! webmmux";
        // The frames are told as what they are: JPEG's YCbCr (the BT.601
        // matrix, sRGB colours, chroma centred) in the limited range that
        // cameras, phones and browsers expect; so the encoder takes them as
        // they come and players show them as they were.
        GstVideoInfo info;
        gst_video_info_set_format(&info, GST_VIDEO_FORMAT_I420, static_cast<guint>(width),
                                  static_cast<guint>(height));
        info.colorimetry = {GST_VIDEO_COLOR_RANGE_16_235, GST_VIDEO_COLOR_MATRIX_BT601,
                            GST_VIDEO_TRANSFER_SRGB, GST_VIDEO_COLOR_PRIMARIES_BT709};
        info.chroma_site = GST_VIDEO_CHROMA_SITE_JPEG;
        info.fps_n = job.FramesPerSecond;
        info.fps_d = 1;
        FrameBytes_ = info.size;
        if (FrameBytes_ != TYuv420Frame(width, height).Size()) {
            error = "the encoder lays out frames differently";
            return false;
        }
        // The queue to the encoder holds a few frames; Push waits for room.
        MaxQueuedBytes_ = std::max<guint64>(4u << 20, FrameBytes_ * kQueuedFrames);
        const std::string description =
            "appsrc name=source format=time max-bytes=" + std::to_string(MaxQueuedBytes_) +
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
        if (GstElement* muxer = gst_bin_get_by_name(GST_BIN(Pipeline_), "muxer")) {
            g_object_set(muxer, "faststart-file", MuxerTempPath_.c_str(), nullptr);
            gst_object_unref(muxer);
        }
        GstCaps* caps = gst_video_info_to_caps(&info);
        gst_app_src_set_caps(GST_APP_SRC(Source_), caps);
        gst_caps_unref(caps);
        if (gst_element_set_state(Pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
            error = PendingError();
            if (error.empty()) error = "cannot start the encoder";
            return false;
        }
        Fps_ = job.FramesPerSecond;
        return true;
    }

    // False with `error` set when the pipeline failed, or with none when
    // `cancel` was set while waiting.
    bool Push(TYuv420Frame&& frame, std::string& error, const std::atomic<bool>& cancel) {
        // Never blocked inside appsrc: an element that fails stops taking
        // frames, and only the bus says so.
        while (gst_app_src_get_current_level_bytes(GST_APP_SRC(Source_)) >= MaxQueuedBytes_) {
            if (cancel) return false;
            error = PendingError(20 * GST_MSECOND);
            if (!error.empty()) return false;
        }
        if (frame.Size() != FrameBytes_) {
            error = "a frame of the wrong size reached the encoder";
            return false;
        }
        // The buffer takes the frame's bytes over; GStreamer frees them.
        auto* bytes = new std::vector<uint8_t>(std::move(frame.Bytes()));
        GstBuffer* buffer = gst_buffer_new_wrapped_full(
            GST_MEMORY_FLAG_READONLY, bytes->data(), bytes->size(), 0, bytes->size(), bytes,
            [](gpointer owned) { delete static_cast<std::vector<uint8_t>*>(owned); });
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
    bool Finish(std::string& error, const std::atomic<bool>& cancel) {
        gst_app_src_end_of_stream(GST_APP_SRC(Source_));
        GstBus* bus = gst_element_get_bus(Pipeline_);
        GstMessage* message = nullptr;
        while (!message && !cancel)
            message = gst_bus_timed_pop_filtered(
                bus, 100 * GST_MSECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        gst_object_unref(bus);
        if (message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) error = GstErrorText(message);
        if (message) gst_message_unref(message);
        gst_element_set_state(Pipeline_, GST_STATE_NULL);
        return message && error.empty();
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
  // The first error the pipeline reported, waiting up to `wait` for one.
  std::string PendingError(GstClockTime wait = 0) {
      GstBus* bus = gst_element_get_bus(Pipeline_);
      GstMessage* message = gst_bus_timed_pop_filtered(bus, wait, GST_MESSAGE_ERROR);
      gst_object_unref(bus);
      if (!message) return {};
      std::string text = GstErrorText(message);
      gst_message_unref(message);
      return text;
  }

  // A new empty file of the output's temporary name with `mode`; empty and
  // `error` set when the folder takes none.
  static std::string MakeTemporary(const std::string& outputPath, mode_t mode, std::string& error) {
      std::string pattern = TemporaryTemplateFor(outputPath);
      const int fd = mkstemp(pattern.data());
      if (fd < 0) {
          error.assign("cannot write in the folder of ").append(outputPath).append(": ");
          error.append(std::strerror(errno));
          return {};
      }
      fchmod(fd, mode);
      ::close(fd);
      return pattern;
  }

  static constexpr guint64 kQueuedFrames = 3;

  GstElement* Pipeline_ = nullptr;
  GstElement* Source_ = nullptr;
  std::string TempPath_;
  std::string MuxerTempPath_;
  guint64 MaxQueuedBytes_ = 0;
  gsize FrameBytes_ = 0;
  bool Kept_ = false;
  int Fps_ = 25;
  guint64 Count_ = 0;
};

// "As captured" is the first picture's size, fitted into 3840 x 2160 (or
// 2160 x 3840 upright), which every encoder and player takes.
constexpr int kMaxVideoLong = 3840;
constexpr int kMaxVideoShort = 2160;

std::pair<int, int> VideoSize(TVideoSize size, int firstWidth, int firstHeight) {
    switch (size) {
        case TVideoSize::Hd720: return {1280, 720};
        case TVideoSize::Hd1080: return {1920, 1080};
        default: {
            const bool upright = firstHeight > firstWidth;
            const int boxWidth = upright ? kMaxVideoShort : kMaxVideoLong;
            const int boxHeight = upright ? kMaxVideoLong : kMaxVideoShort;
            int64_t width = firstWidth, height = firstHeight;
            if (width > boxWidth || height > boxHeight)
                std::tie(width, height) = Fitted(width, height, boxWidth, boxHeight);
            // The encoders take even sizes only: rounded up, or down at the bounds.
            const auto even = [](int64_t side, int bound) {
                return static_cast<int>(
                    std::max<int64_t>(2, std::min<int64_t>((side + 1) & ~int64_t{1}, bound)));
            };
            return {even(width, boxWidth), even(height, boxHeight)};
        }
    }
}

// What the pictures being read and scaled may hold together, whatever the
// folder: a picture that costs more than all of it is read alone.
constexpr uint64_t kReadingBudgetBytes = 256ull << 20;

// The pictures being read ahead and the memory they are charged.
class TReadAhead {
  public:
    TReadAhead(const std::vector<std::string>& pictures, size_t next, int width, int height)
        : Pictures_(pictures), Next_(next), Width_(width), Height_(height) {}

    // Starts reading the following pictures while the budget and the number
    // of threads allow; at least one when none is under way.
    void Fill() {
        const size_t threads = std::max(2u, std::thread::hardware_concurrency());
        // A picture of another size passes through a 24-bit canvas.
        const uint64_t frameBytes = uint64_t(Width_) * Height_ * 3;
        while (Next_ < Pictures_.size() && Ahead_.size() < threads) {
            const uint64_t cost = DecodeCost(Pictures_[Next_]) + frameBytes;
            if (!Ahead_.empty() && Charged_ + cost > kReadingBudgetBytes) break;
            Charged_ += cost;
            const std::string path = Pictures_[Next_++];
            Ahead_.push_back(
                {path, cost, std::async(std::launch::async, Prepare, path, Width_, Height_)});
        }
    }
    bool Empty() const { return Ahead_.empty(); }
    size_t Next() const { return Next_; }
    size_t Waiting() const { return Ahead_.size(); }

    // The oldest picture under way, once it is ready; its memory is released.
    std::pair<std::string, TPreparedFrame> Take() {
        TReading reading = std::move(Ahead_.front());
        Ahead_.pop_front();
        TPreparedFrame frame = reading.Frame.get();
        Charged_ -= reading.Cost;
        return {reading.Path, std::move(frame)};
    }

  private:
    struct TReading {
        std::string Path;
        uint64_t Cost;
        std::future<TPreparedFrame> Frame;
    };
    const std::vector<std::string>& Pictures_;
    size_t Next_;
    int Width_, Height_;
    std::deque<TReading> Ahead_;
    uint64_t Charged_ = 0;
};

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

    // Temporaries of runs that were killed go first.
    RemoveStaleTemporaries(job.OutputPath);

    // The first readable picture sets the size; it is scaled at once, so no
    // full-size picture is held while others are read.
    size_t next = 0;
    TYuv420Frame first;
    while (next < job.Pictures.size() && first.IsEmpty()) {
        if (cancel) {
            result.Cancelled = true;
            return result;
        }
        if (auto picture = ReadPicture(job.Pictures[next])) {
            std::tie(result.Width, result.Height) =
                VideoSize(job.Size, picture->Width(), picture->Height());
            if (picture->Width() == result.Width && picture->Height() == result.Height) {
                // Read once more, as every later picture of its size is.
                picture.reset();
                first = Prepare(job.Pictures[next], result.Width, result.Height).Image;
            } else {
                first = VideoPlanes(std::move(*picture), result.Width, result.Height);
            }
        }
        if (first.IsEmpty()) {
            skip(job.Pictures[next]);
        }
        ++next;
        if (progress && first.IsEmpty()) progress(static_cast<int>(next), total);
    }
    if (first.IsEmpty()) {
        result.Error = total == 0 ? "no pictures to make a video of"
                                  : "none of the " + std::to_string(total) + " pictures could be read";
        return result;
    }

    EnsureGStreamer();
    TEncoderPipeline pipeline;
    if (!pipeline.Open(job, result.Width, result.Height, result.Error)) return result;

    // Pictures are read and scaled a few ahead on other threads while the
    // encoder works on the ones before.
    TReadAhead ahead(job.Pictures, next, result.Width, result.Height);
    ahead.Fill();
    int done = static_cast<int>(ahead.Next() - ahead.Waiting());
    const auto stopped = [&] {
        result.Cancelled = result.Error.empty() && cancel;
        return result;  // the pipeline removes its files
    };
    const bool pushed = pipeline.Push(std::move(first), result.Error, cancel);
    if (!pushed) return stopped();
    ++result.Frames;
    if (progress) progress(done, total);
    while (!ahead.Empty()) {
        if (cancel) {
            result.Cancelled = true;
            return result;  // the pipeline removes its file
        }
        auto [path, frame] = ahead.Take();
        ahead.Fill();
        ++done;
        if (frame.Ok) {
            if (!pipeline.Push(std::move(frame.Image), result.Error, cancel)) return stopped();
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
    if (!pipeline.Finish(result.Error, cancel)) return stopped();
    if (!pipeline.Commit(job.OutputPath, result.Error)) return result;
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
