#include "ConnectionWatch.h"

#include <linux/sockios.h>
#include <linux/tcp.h>  // the kernel's tcp_info: acknowledged bytes and the peer's window
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace {
constexpr std::chrono::milliseconds kCheckEvery{250};
}

TConnectionWatch::TConnectionWatch(std::chrono::milliseconds headDeadline,
                                   std::chrono::milliseconds deliveryDeadline)
    : HeadDeadline_(headDeadline), DeliveryDeadline_(deliveryDeadline) {
    Thread_ = std::thread([this] { Loop(); });
}

TConnectionWatch::~TConnectionWatch() {
    {
        std::lock_guard lock(Mutex_);
        Stopping_ = true;
    }
    Wake_.notify_all();
    Thread_.join();
}

void TConnectionWatch::Opened(int fd) {
    std::lock_guard lock(Mutex_);
    TEntry entry;
    entry.HeadSince = TClock::now();
    Entries_[fd] = entry;
}

void TConnectionWatch::HeadRead(int fd) {
    std::lock_guard lock(Mutex_);
    if (const auto found = Entries_.find(fd); found != Entries_.end())
        found->second.WaitingForHead = false;
}

void TConnectionWatch::Answered(int fd) {
    std::lock_guard lock(Mutex_);
    if (const auto found = Entries_.find(fd); found != Entries_.end()) {
        found->second.WaitingForHead = true;
        found->second.HeadSince = TClock::now();
    }
}

void TConnectionWatch::Closed(int fd) {
    // The library closes the socket after this: while the entry exists,
    // the descriptor is still this connection's.
    std::lock_guard lock(Mutex_);
    Entries_.erase(fd);
}

void TConnectionWatch::StreamStarted(int fd, TClock::time_point end,
                                     std::shared_ptr<std::atomic<size_t>> partSize) {
    std::lock_guard lock(Mutex_);
    const auto found = Entries_.find(fd);
    if (found == Entries_.end()) return;
    TEntry& entry = found->second;
    entry.Stream = true;
    entry.WaitingForHead = false;
    entry.End = end;
    entry.PartSize = std::move(partSize);
    entry.AckedAt = TClock::now();
}

bool TConnectionWatch::Stalled(int fd, TEntry& entry, TClock::time_point now) {
    tcp_info info{};
    socklen_t length = sizeof info;
    if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return false;
    int waiting = 0;  // sent but not yet acknowledged, or not yet sent
    ioctl(fd, SIOCOUTQ, &waiting);
    // Taking nothing while data waits: the viewer's window is shut or the
    // network is gone.
    if (info.tcpi_bytes_acked != entry.Acked || waiting == 0) {
        entry.Acked = info.tcpi_bytes_acked;
        entry.AckedAt = now;
    }
    if (now - entry.AckedAt > DeliveryDeadline_) return true;
    // A viewer's system takes what its buffer holds even after the viewer
    // stopped reading: a window that stays narrower than the widest it
    // offered by more than two parts has not been read from. A reader's
    // window reopens with each part it reads.
    entry.WidestWindow = std::max(entry.WidestWindow, info.tcpi_snd_wnd);
    const size_t part = entry.PartSize ? entry.PartSize->load() : 0;
    const uint64_t withheld = entry.WidestWindow - info.tcpi_snd_wnd;
    if (part > 0 && withheld > 2 * part + 16 * 1024) {
        if (entry.WindowShutSince == TClock::time_point::max()) entry.WindowShutSince = now;
        return now - entry.WindowShutSince > DeliveryDeadline_;
    }
    entry.WindowShutSince = TClock::time_point::max();
    return false;
}

void TConnectionWatch::Loop() {
    std::unique_lock lock(Mutex_);
    while (!Wake_.wait_for(lock, kCheckEvery, [&] { return Stopping_; })) {
        const auto now = TClock::now();
        for (auto& [fd, entry] : Entries_) {
            bool end = false;
            if (entry.Stream) {
                end = now >= entry.End;
                if (!end && Stalled(fd, entry, now)) {
                    end = true;
                    ++StreamsStalled_;
                }
            } else if (entry.WaitingForHead && now - entry.HeadSince > HeadDeadline_) {
                end = true;
                ++HeadsTimedOut_;
            }
            if (end) {
                shutdown(fd, SHUT_RDWR);
                entry.Stream = false;
                entry.WaitingForHead = false;  // shut once; the library closes it
            }
        }
    }
}
