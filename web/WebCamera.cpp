#include "WebCamera.h"

#include <sys/stat.h>

#include "ImageFiles.h"
#include "ImageWriteError.h"
#include "JpegWriter.h"
#include "LostFrame.h"

TWebCamera::TWebCamera(int fps, TLog log)
    : Period_(std::chrono::microseconds(1000000 / std::max(1, fps))), Log_(std::move(log)) {
    Encoder_ = std::thread([this] { EncodeLoop(); });
}

TWebCamera::~TWebCamera() {
    // Stop has to come before the join, or the encoder would keep waiting for frames.
    Stop();
    if (Encoder_.joinable()) Encoder_.join();
}

void TWebCamera::Stop() {
    // Stopping_ is set under FrameMutex_ so that a waiter cannot test its predicate and then miss
    // this notify.
    std::lock_guard lock(FrameMutex_);
    Stopping_ = true;
    FrameOffered_.notify_all();
    FrameEncoded_.notify_all();
}

void TWebCamera::SetPicture(std::string bytes, std::chrono::system_clock::time_point written) {
    auto picture = MakeWebPicture(std::move(bytes), written);
    std::lock_guard lock(Mutex_);
    Picture_ = std::move(picture);
}

std::shared_ptr<const TWebPicture> TWebCamera::Picture() const {
    std::lock_guard lock(Mutex_);
    return Picture_;
}

bool TWebCamera::PictureFileWritten(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::string error;
    struct stat info {};
    if (!ReadPictureFile(path, bytes, error) || stat(path.c_str(), &info) != 0) return false;
    const auto written = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(info.st_mtim.tv_sec) +
            std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
    SetPicture(std::string(bytes.begin(), bytes.end()), written);
    return true;
}

void TWebCamera::SetStatus(const TWebCameraStatus& status) {
    bool found = false;
    {
        std::lock_guard lock(Mutex_);
        found = Status_.State == "lost" && status.State != "lost";
        Status_ = status;
        if (status.State != "lost") StandIn_ = TFrameBitmap();
    }
    if (found) ForgetLatest();  // the next viewer waits for a live frame
}

void TWebCamera::ForgetLatest() {
    std::lock_guard lock(FrameMutex_);
    Latest_.Jpeg.reset();
}

void TWebCamera::ShowLost(const std::string& reason, bool alternativeWritten,
                          const std::string& outputPath) {
    TFrameBitmap standIn;
    {
        std::lock_guard lock(Mutex_);
        const bool wasLost = Status_.State == "lost";
        // Once an alternative picture was written during a loss, later cycles keep
        // AlternativeActive until the state leaves "lost".
        const bool alternative = alternativeWritten || (wasLost && Status_.AlternativeActive);
        const bool same = wasLost && alternative == Status_.AlternativeActive &&
                          reason == Status_.LostReason && !alternativeWritten &&
                          !StandIn_.IsEmpty();
        Status_.State = "lost";
        Status_.LostReason = reason;
        Status_.AlternativeActive = alternative;
        if (same) return;
        if (alternative) {
            const TPictureLoadResult loaded = LoadPictureAnyCase(outputPath);
            if (loaded.Ok) standIn = loaded.Picture;
        }
        if (standIn.IsEmpty()) {
            if (!SizeKnown_) {
                // Nobody watched the live frames: the output tells the size.
                if (const TPictureLoadResult output = LoadPictureAnyCase(outputPath); output.Ok) {
                    LastWidth_ = output.Picture.Width();
                    LastHeight_ = output.Picture.Height();
                }
            }
            standIn = LostFrame(LastWidth_, LastHeight_, reason);
        }
        StandIn_ = standIn;
    }
    ForgetLatest();  // a new viewer gets the stand-in, not the last live frame
    OfferStandIn();
}

void TWebCamera::OfferStandIn() {
    TFrameBitmap standIn;
    int quality;
    {
        std::lock_guard lock(Mutex_);
        standIn = StandIn_;
        quality = StandInQuality_;
    }
    OfferFrame(standIn, quality);
}

TWebCameraStatus TWebCamera::Status() const {
    std::lock_guard lock(Mutex_);
    return Status_;
}

void TWebCamera::OfferFrame(const TFrameBitmap& frame, int quality) {
    if (!WantsFrames() || frame.IsEmpty()) return;
    {
        std::lock_guard lock(Mutex_);
        LastWidth_ = frame.Width();
        LastHeight_ = frame.Height();
        SizeKnown_ = true;
        StandInQuality_ = quality;
    }
    std::lock_guard lock(FrameMutex_);
    // A frame still waiting here is overwritten, so the encoder only ever gets the newest one.
    Waiting_ = frame;
    HasWaiting_ = true;
    WaitingQuality_ = quality;
    FrameOffered_.notify_one();
}

void TWebCamera::AddViewer() {
    // The count rises first because OfferFrame drops frames while nobody watches. When the camera
    // is not lost, StandIn_ is empty and nothing is offered.
    ++Viewers_;
    OfferStandIn();
}

void TWebCamera::RemoveViewer() {
    if (--Viewers_ > 0) return;
    // Nobody left: drop what waits, so that the next viewer sees a fresh frame.
    std::lock_guard lock(FrameMutex_);
    Waiting_ = TFrameBitmap();
    HasWaiting_ = false;
    Latest_.Jpeg.reset();
}

TStreamFrame TWebCamera::WaitFrame(uint64_t after, std::chrono::milliseconds wait) {
    std::unique_lock lock(FrameMutex_);
    // On a time-out the unchanged Latest_ comes back, so callers compare its sequence with
    // `after`.
    FrameEncoded_.wait_for(lock, wait,
                           [&] { return Stopping_ || (Latest_.Sequence > after && Latest_.Jpeg); });
    return Latest_;
}

void TWebCamera::EncodeLoop() {
    auto nextAllowed = std::chrono::steady_clock::now();
    TFrameBitmap frame;
    std::unique_lock lock(FrameMutex_);
    while (true) {
        FrameOffered_.wait(lock, [&] { return Stopping_ || HasWaiting_; });
        if (Stopping_) return;
        // At most one frame per period: a faster source's frames replace
        // each other while this waits, and the newest one goes out.
        if (FrameOffered_.wait_until(lock, nextAllowed, [&] { return Stopping_.load(); })) return;
        if (!HasWaiting_) continue;
        // Swapping hands the waiting buffer to the encoder and returns the encoder's old buffer to
        // Waiting_.
        std::swap(frame, Waiting_);
        HasWaiting_ = false;
        const int quality = WaitingQuality_;
        lock.unlock();
        // The next frame is due one period after this one was due, not after
        // this wait ended: the stream keeps its rate. After a pause (nobody
        // watched, no frames came) the schedule starts anew.
        const auto now = std::chrono::steady_clock::now();
        // Take a 40 ms period with nextAllowed at t=100. If now is t=105, the next frame is due at
        // t=140. If now is t=300, the schedule restarts at t=340.
        nextAllowed = now - nextAllowed > Period_ ? now + Period_ : nextAllowed + Period_;
        std::shared_ptr<const std::string> jpeg;
        try {
            const std::vector<uint8_t> bytes = EncodeJpeg(frame, quality);
            jpeg = std::make_shared<const std::string>(bytes.begin(), bytes.end());
        } catch (const TImageWriteError& error) {
            if (Log_) Log_(std::string("stream frame not encoded: ") + error.what());
        }
        lock.lock();
        if (jpeg) {
            // The sequence rises only when a JPEG was made. ForgetLatest clears only Jpeg, so
            // sequences keep rising and a waiter still waits for a real frame.
            Latest_ = {Latest_.Sequence + 1, std::move(jpeg)};
            ++Encoded_;
            FrameEncoded_.notify_all();
        }
    }
}
