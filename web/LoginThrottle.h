#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>

// Slows repeated failed logins from one address: each failure doubles the
// time after it during which that address's attempts are refused without
// being checked, up to a cap; however many connections the address opens,
// it gets one guess per wait. A success or a quiet quarter of an hour
// forgets them.
class TLoginThrottle {
  public:
    using TClock = std::chrono::steady_clock;

    // How much longer attempts from `address` are refused unchecked. Zero
    // lets this attempt be checked and makes the address's next attempts
    // wait for it: parallel connections do not make parallel guesses.
    std::chrono::milliseconds DelayFor(const std::string& address,
                                       TClock::time_point now = TClock::now());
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
