#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Codec and container of a time-lapse video.
enum class TVideoFormat { Mp4H264, WebmVp9 };
// Frame size: that of the first readable picture (fitted into 3840 x 2160,
// or 2160 x 3840 upright), or a fixed HD size with the pictures letterboxed
// into it.
enum class TVideoSize { AsCaptured, Hd720, Hd1080 };

struct TTimeLapseJob {
    std::vector<std::string> Pictures;  // paths, in the order they are shown
    int FramesPerSecond = 25;
    TVideoSize Size = TVideoSize::AsCaptured;
    TVideoFormat Format = TVideoFormat::Mp4H264;
    std::string OutputPath;
};

struct TTimeLapseResult {
    bool Ok = false;
    bool Cancelled = false;
    std::string Error;
    int Frames = 0;
    int Skipped = 0;  // pictures that could not be read
    std::string FirstSkipped;
    int Width = 0;
    int Height = 0;
};

// Called after each frame with how many pictures are done and how many
// there are; on the encoding thread.
using TTimeLapseProgress = std::function<void(int done, int total)>;

// Encodes the pictures into a video through GStreamer (appsrc, x264enc and
// mp4mux, or vp9enc and webmmux). A JPEG of the video's size gives the
// encoder its own 4:2:0 planes; pictures of another size or format are
// scaled to fit, centred on black and converted once, to the JPEG's BT.601
// colours. Both are brought to the limited range by a table per plane, and
// the video declares BT.601 limited range. Unreadable pictures are
// skipped and counted. The video
// is written under a temporary name beside the output and renamed over it at
// the end, so a failure or `cancel` leaves no partial video behind and an
// earlier file of that name untouched; the MP4 muxer's own temporary lies
// beside it too, and those of killed runs are removed at the start. The
// pictures being read at once share one memory budget, the encoder's queue
// holds a few frames, and any error of the pipeline ends the run with it.
TTimeLapseResult MakeTimeLapse(const TTimeLapseJob& job, const TTimeLapseProgress& progress,
                               const std::atomic<bool>& cancel);

// The format an output name asks for: ".mp4" or ".webm", in any case.
std::optional<TVideoFormat> VideoFormatForPath(const std::string& path);

// "Made day.mp4: 120 frames, 4.8 seconds at 25 frames per second; 1
// unreadable picture skipped", or what went wrong.
std::string TimeLapseSummary(const TTimeLapseJob& job, const TTimeLapseResult& result);
