#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "WebCamera.h"

// One viewer's multipart/x-mixed-replace stream: each part is the camera's
// newest encoded frame. The viewer holds one frame at a time, never a
// queue: a slow viewer skips frames. While no new frame comes (a lost
// camera) the last one is sent again now and then, which keeps the
// connection alive and shows that the server still answers.
class TWebStream {
  public:
    static constexpr const char* kBoundary = "fotelloframe";
    static constexpr const char* kContentType = "multipart/x-mixed-replace; boundary=fotelloframe";

    // `onClose` runs once when the viewer goes.
    TWebStream(TWebCamera& camera, std::function<void()> onClose);
    ~TWebStream();

    // Fills up to `size` bytes; 0 when the server stops (end of stream).
    size_t Read(char* buffer, size_t size);
    // The size of the part being sent, for the delivery watch.
    std::shared_ptr<std::atomic<size_t>> PartSize() const { return PartSize_; }

  private:
    bool NextPart();

    TWebCamera& Camera_;
    std::function<void()> OnClose_;
    TStreamFrame Frame_;
    std::string Header_;
    size_t Offset_ = 0;  // into header + frame + "\r\n"
    std::shared_ptr<std::atomic<size_t>> PartSize_ = std::make_shared<std::atomic<size_t>>(0);
};
