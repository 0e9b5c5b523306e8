#pragma once

#include <sys/stat.h>

#include <atomic>
#include <string>
#include <thread>

// A reader that looks for a file as often as it can, as a busy web server
// would, counting the looks that did not find it: a file that is replaced in
// place is never missing.
class TPresenceWatch {
public:
    explicit TPresenceWatch(std::string path) : Path_(std::move(path)), Reader_([this] { Look(); }) {}
    ~TPresenceWatch() { Stop(); }
    TPresenceWatch(const TPresenceWatch&) = delete;
    TPresenceWatch& operator=(const TPresenceWatch&) = delete;

    void Stop() {
        Done_ = true;
        if (Reader_.joinable()) Reader_.join();
    }
    int Looks() const { return Looks_; }
    int Missing() const { return Missing_; }

private:
    void Look() {
        struct stat status;
        while (!Done_) {
            if (stat(Path_.c_str(), &status) != 0) ++Missing_;
            ++Looks_;
        }
    }

    std::string Path_;
    std::atomic<bool> Done_{false};
    std::atomic<int> Looks_{0}, Missing_{0};
    std::thread Reader_;
};
