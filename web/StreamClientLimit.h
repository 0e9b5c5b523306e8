#pragma once

#include <map>
#include <mutex>
#include <string>

// How many live streams may run: at most `total` together and a few per
// address. Loopback addresses count against the total only: a reverse proxy
// on this machine carries many viewers under one address.
class TStreamClientLimit {
  public:
    explicit TStreamClientLimit(int total, int perAddress = kPerAddress)
        : Total_(total), PerAddress_(perAddress) {}

    bool TryAdmit(const std::string& address);
    void Release(const std::string& address);
    int Count() const;

    static constexpr int kPerAddress = 4;

  private:
    const int Total_;
    const int PerAddress_;
    mutable std::mutex Mutex_;
    int Count_ = 0;
    std::map<std::string, int> PerAddressCount_;
};
