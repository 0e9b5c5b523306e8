/*
 * Turns a camera's newest encoded frames into one viewer's multipart byte stream. Read hands out
 * bytes of the current part, meaning boundary header, JPEG and a closing CRLF. When the part is
 * used up, Read calls NextPart to wait for a newer frame or repeat the old one. The constructor
 * and destructor pair the camera's viewer registration with the stream's life.
 */
#include "WebStream.h"

#include <algorithm>
#include <cstring>

namespace {
// How long a stream waits for a new frame before it sends the last again.
constexpr std::chrono::milliseconds kRepeatAfter{2000};
}  // namespace

TWebStream::TWebStream(TWebCamera& camera, std::function<void()> onClose)
    : Camera_(camera), OnClose_(std::move(onClose)) {
    Camera_.AddViewer();
}

TWebStream::~TWebStream() {
    Camera_.RemoveViewer();
    if (OnClose_) OnClose_();
}

bool TWebStream::NextPart() {
    const uint64_t shown = Frame_.Sequence;
    const auto waitEnd = std::chrono::steady_clock::now() + kRepeatAfter;
    TStreamFrame next;
    // Waits in 250 ms slices so a stopping camera is noticed quickly, until a newer sequence
    // arrives or kRepeatAfter passes.
    do {
        next = Camera_.WaitFrame(shown, std::chrono::milliseconds(250));
        if (Camera_.Stopping()) return false;
    } while (next.Sequence == shown && std::chrono::steady_clock::now() < waitEnd);
    if (!next.Jpeg) {
        // Nothing encoded yet (or the camera's state just changed): a
        // viewer that has a frame sends it again meanwhile.
        if (!Frame_.Jpeg || std::chrono::steady_clock::now() < waitEnd) return false;
        next = Frame_;
    }
    Frame_ = std::move(next);
    Header_ = std::string("--") + kBoundary + "\r\nContent-Type: image/jpeg\r\nContent-Length: " +
              std::to_string(Frame_.Jpeg->size()) + "\r\n\r\n";
    Offset_ = 0;
    // Published through the shared atomic so the delivery watch can read the part size.
    PartSize_->store(Header_.size() + Frame_.Jpeg->size() + 2);
    return true;
}

size_t TWebStream::Read(char* buffer, size_t size) {
    const auto partSize = [&] {
        return Frame_.Jpeg ? Header_.size() + Frame_.Jpeg->size() + 2 : 0;
    };
    // Before the first frame the part size is 0, so Read keeps calling NextPart until a frame
    // exists.
    while (Offset_ >= partSize()) {
        if (Camera_.Stopping()) return 0;
        NextPart();
    }
    size_t filled = 0;
    const std::string_view pieces[] = {Header_, *Frame_.Jpeg, "\r\n"};
    size_t start = 0;
    for (std::string_view piece : pieces) {
        if (filled == size) break;
        // With a 70-byte header, a 1000-byte JPEG and Offset_ 1071, the first two pieces are
        // skipped and one byte of "\r\n" is copied.
        if (Offset_ < start + piece.size()) {
            const size_t from = Offset_ - start;
            const size_t count = std::min(piece.size() - from, size - filled);
            std::memcpy(buffer + filled, piece.data() + from, count);
            filled += count;
            Offset_ += count;
        }
        start += piece.size();
    }
    return filled;
}
