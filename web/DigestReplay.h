#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

// One parameter of a Digest Authorization header (nonce, nc, ...), unquoted;
// nothing when absent or malformed.
std::optional<std::string> DigestParameter(std::string_view header, std::string_view name);

// Remembers which (nonce, nonce count) pairs of good Digest logins were used,
// so that a captured request cannot be sent again while its nonce lives. The
// nonce here is whatever names one client's run of counts (the server's nonce
// with the client's own).
class TDigestReplay {
  public:
    using TClock = std::chrono::steady_clock;

    explicit TDigestReplay(std::chrono::seconds nonceLife) : NonceLife_(nonceLife) {}

    // True the first time a pair is seen (it is then remembered); false for
    // a replay. A nonce not seen before is taken to have been issued now.
    bool FirstUse(const std::string& nonce, uint64_t count, TClock::time_point now = TClock::now());
    // Whether a good login already used the pair (or the nonce was forgotten).
    bool Used(const std::string& nonce, uint64_t count);
    // When the nonce stops being accepted: a stream opened with it ends then.
    TClock::time_point Expiry(const std::string& nonce, TClock::time_point now = TClock::now());

    // Bounds memory: beyond this many live nonces the oldest are forgotten
    // and refused from then on.
    static constexpr size_t kNoncesKept = 4096;
    static constexpr size_t kCountsPerNonce = 4096;

  private:
    struct TNonce {
        TClock::time_point FirstSeen;
        std::set<uint64_t> Counts;
    };
    void Prune(TClock::time_point now);

    const std::chrono::seconds NonceLife_;
    std::mutex Mutex_;
    std::map<std::string, TNonce> Nonces_;
    std::set<std::string> Forgotten_;
};
