#include "LoginThrottle.h"

namespace {
constexpr std::chrono::minutes kForgetAfter{15};
}

std::chrono::milliseconds TLoginThrottle::DelayFor(const std::string& address,
                                                   TClock::time_point now) {
    std::lock_guard lock(Mutex_);
    const auto found = Failures_.find(address);
    if (found == Failures_.end()) return {};
    if (now - found->second.Last > kForgetAfter) {
        Failures_.erase(found);
        return {};
    }
    const int doublings = std::min(found->second.Count - 1, 10);
    const auto delay = std::min(kLongestDelay, kFirstDelay * (1 << doublings));
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(found->second.Last + delay - now);
    if (left.count() > 0) return left;
    // This attempt may be checked; the address's others wait for its outcome
    // (a success forgets the failures, a failure starts a longer wait).
    found->second.Last = now;
    return {};
}

int TLoginThrottle::Failed(const std::string& address, TClock::time_point now) {
    std::lock_guard lock(Mutex_);
    if (Failures_.size() >= kAddressesKept && !Failures_.contains(address)) {
        // Many addresses at once: forget the oldest so memory stays bounded.
        auto oldest = Failures_.begin();
        for (auto i = Failures_.begin(); i != Failures_.end(); ++i)
            if (i->second.Last < oldest->second.Last) oldest = i;
        Failures_.erase(oldest);
    }
    TFailures& failures = Failures_[address];
    if (now - failures.Last > kForgetAfter) failures.Count = 0;
    failures.Last = now;
    return ++failures.Count;
}

void TLoginThrottle::Succeeded(const std::string& address) {
    std::lock_guard lock(Mutex_);
    Failures_.erase(address);
}
