#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "FrameBitmap.h"
#include "WebPicture.h"

// What status.json and the page say about a camera.
struct TWebCameraStatus {
    std::string Name;
    std::string State = "stopped";  // running, lost, alternative, stopped
    std::optional<std::chrono::system_clock::time_point> LastSnapshot;
    std::optional<int> LightLevel;
    std::string LostReason;
    bool AlternativeActive = false;
};

// A frame of a live stream, encoded once for every viewer.
struct TStreamFrame {
    uint64_t Sequence = 0;
    std::shared_ptr<const std::string> Jpeg;
};

// One camera as the server sees it. The programs hand in what they made
// (written pictures, processed frames, states) from their own threads and
// never wait: a frame offered while the encoder is busy replaces the one
// waiting, and nothing is encoded while nobody watches.
class TWebCamera {
  public:
    using TLog = std::function<void(const std::string&)>;

    TWebCamera(int fps, TLog log);
    ~TWebCamera();
    TWebCamera(const TWebCamera&) = delete;
    TWebCamera& operator=(const TWebCamera&) = delete;

    void SetPicture(std::string bytes, std::chrono::system_clock::time_point written =
                                           std::chrono::system_clock::now());
    std::shared_ptr<const TWebPicture> Picture() const;

    // Serves the picture file that was just written (renamed into place
    // whole), with its modification time; false when it cannot be read.
    bool PictureFileWritten(const std::string& path);

    // A state other than "lost" ends what ShowLost showed.
    void SetStatus(const TWebCameraStatus& status);
    // The camera is lost: status.json says so for as long as it lasts, with
    // the alternative picture active from the cycle that wrote it on; the
    // stream shows what the output shows: the written alternative picture
    // (`outputPath`), or a "camera lost" frame with the reason.
    void ShowLost(const std::string& reason, bool alternativeWritten,
                  const std::string& outputPath);
    TWebCameraStatus Status() const;

    // True while someone watches the stream: only then are frames wanted.
    bool WantsFrames() const { return Viewers_.load() > 0; }
    int Viewers() const { return Viewers_.load(); }
    // A processed frame at the camera's JPEG quality; copied, then encoded
    // on the camera's own thread at most once per frame period.
    void OfferFrame(const TFrameBitmap& frame, int quality);

    // A new viewer of a lost camera gets its stand-in frame at once.
    void AddViewer();
    void RemoveViewer();
    // Waits until a frame newer than `after` is there, the wait ends or the
    // server stops; returns the newest frame (maybe still `after`'s).
    TStreamFrame WaitFrame(uint64_t after, std::chrono::milliseconds wait);
    void Stop();
    bool Stopping() const { return Stopping_.load(); }
    uint64_t FramesEncoded() const { return Encoded_.load(); }

  private:
    void EncodeLoop();
    void OfferStandIn();
    void ForgetLatest();

    const std::chrono::microseconds Period_;
    const TLog Log_;

    mutable std::mutex Mutex_;
    std::shared_ptr<const TWebPicture> Picture_;
    TWebCameraStatus Status_;
    // What the stream shows while the camera is lost; empty otherwise.
    TFrameBitmap StandIn_;
    int StandInQuality_ = 75;
    int LastWidth_ = 640;
    int LastHeight_ = 480;
    bool SizeKnown_ = false;

    std::mutex FrameMutex_;
    std::condition_variable FrameOffered_;
    std::condition_variable FrameEncoded_;
    // The frame waiting for the encoder; its buffer and the encoder's are
    // swapped, so a frame handed over is copied without a new allocation.
    TFrameBitmap Waiting_;
    bool HasWaiting_ = false;
    int WaitingQuality_ = 75;
    TStreamFrame Latest_;
    std::atomic<bool> Stopping_{false};

    std::atomic<int> Viewers_{0};
    std::atomic<uint64_t> Encoded_{0};
    std::thread Encoder_;
};
