#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

// Ends connections that hold a slot without using it, by shutting their
// socket down (the server then closes them as it would a dropped client):
// - a request head that is not complete within the head deadline of the
//   connection's start or of its previous answer (a client sending a byte
//   now and then);
// - a stream whose viewer stopped taking what is sent: nothing acknowledged
//   while data waits, or its receive window held shut, for the delivery
//   deadline, whatever the frame rate and size;
// - a stream at its end time (its login's nonce expired).
class TConnectionWatch {
  public:
    using TClock = std::chrono::steady_clock;

    TConnectionWatch(std::chrono::milliseconds headDeadline,
                     std::chrono::milliseconds deliveryDeadline);
    ~TConnectionWatch();
    TConnectionWatch(const TConnectionWatch&) = delete;
    TConnectionWatch& operator=(const TConnectionWatch&) = delete;

    void Opened(int fd);
    // The request head arrived: the head deadline no longer runs.
    void HeadRead(int fd);
    // The answer went out: the next request's head deadline starts.
    void Answered(int fd);
    void Closed(int fd);
    // The connection carries a stream from now on, ending at `end`. The
    // stream reports the size of the part it sends into `partSize`.
    void StreamStarted(int fd, TClock::time_point end,
                       std::shared_ptr<std::atomic<size_t>> partSize);

    // How many connections were ended, and why (for the log and the tests).
    unsigned long HeadsTimedOut() const { return HeadsTimedOut_.load(); }
    unsigned long StreamsStalled() const { return StreamsStalled_.load(); }

  private:
    struct TEntry {
        TClock::time_point HeadSince;
        bool WaitingForHead = true;
        bool Stream = false;
        TClock::time_point End = TClock::time_point::max();
        std::shared_ptr<std::atomic<size_t>> PartSize;
        // Delivery: the last time the viewer took something, and since when
        // it has held its window shut.
        uint64_t Acked = 0;
        TClock::time_point AckedAt;
        uint32_t WidestWindow = 0;
        TClock::time_point WindowShutSince = TClock::time_point::max();
    };
    void Loop();
    bool Stalled(int fd, TEntry& entry, TClock::time_point now);

    const std::chrono::milliseconds HeadDeadline_;
    const std::chrono::milliseconds DeliveryDeadline_;
    std::mutex Mutex_;
    std::condition_variable Wake_;
    bool Stopping_ = false;
    std::map<int, TEntry> Entries_;
    std::atomic<unsigned long> HeadsTimedOut_{0};
    std::atomic<unsigned long> StreamsStalled_{0};
    std::thread Thread_;
};
