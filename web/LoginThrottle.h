#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>

// Slows repeated failed logins from one address: each failure doubles the
// wait before that address's next attempt is checked, up to a cap; a
// success or a quiet quarter of an hour forgets them.
class TLoginThrottle {
public:
    using TClock = std::chrono::steady_clock;

    // How long the next attempt from `address` must wait.
    std::chrono::milliseconds DelayFor(const std::string& address, TClock::time_point now = TClock::now());
    // Returns how many failures in a row the address has now.
    int Failed(const std::string& address, TClock::time_point now = TClock::now());
    void Succeeded(const std::string& address);

    static constexpr std::chrono::milliseconds kFirstDelay{250};
    static constexpr std::chrono::milliseconds kLongestDelay{8000};
    static constexpr size_t kAddressesKept = 4096;

private:
    struct TFailures {
        int Count = 0;
        TClock::time_point Last;
    };
    std::mutex Mutex_;
    std::map<std::string, TFailures> Failures_;
};
