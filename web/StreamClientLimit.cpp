/*
 * Counts live streams in total and per address under one lock; each successful TryAdmit is to be
 * matched by one Release for the same address.
 */
#include "StreamClientLimit.h"

#include "WebAddress.h"

bool TStreamClientLimit::TryAdmit(const std::string& address) {
    std::lock_guard lock(Mutex_);
    if (Count_ >= Total_) return false;
    int& fromAddress = PerAddressCount_[address];
    if (fromAddress >= PerAddress_ && !IsLoopbackAddress(address)) return false;
    ++fromAddress;
    ++Count_;
    return true;
}

void TStreamClientLimit::Release(const std::string& address) {
    std::lock_guard lock(Mutex_);
    const auto found = PerAddressCount_.find(address);
    // Releasing an address with no admitted streams changes nothing.
    if (found == PerAddressCount_.end()) return;
    --Count_;
    if (--found->second <= 0) PerAddressCount_.erase(found);
}

int TStreamClientLimit::Count() const {
    std::lock_guard lock(Mutex_);
    return Count_;
}
