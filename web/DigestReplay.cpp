/*
 * Reads single parameters out of a Digest Authorization header and tracks which nonce counts each
 * nonce has already used. FirstUse records a new pair, Used only looks, and Expiry tells when a
 * nonce lapses; all three lock Mutex_ over Nonces_ and Forgotten_, and Prune runs only inside
 * FirstUse, with the lock held, just before a new nonce is added.
 */
#include "DigestReplay.h"

#include <cctype>

// Walks the key=value pairs after the exact prefix "Digest ", skipping spaces, tabs and commas
// between them, and returns the first whose key matches without regard to case; for `Digest
// username="a", nc=00000001` and name "NC" it returns 00000001. A pair without '=' fails the whole
// header.
std::optional<std::string> DigestParameter(std::string_view header, std::string_view name) {
    if (header.substr(0, 7) != "Digest ") return std::nullopt;
    size_t at = 7;
    while (at < header.size()) {
        while (at < header.size() && (header[at] == ' ' || header[at] == '\t' || header[at] == ','))
            ++at;
        const size_t equals = header.find('=', at);
        if (equals == std::string_view::npos) return std::nullopt;
        std::string_view key = header.substr(at, equals - at);
        while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
        at = equals + 1;
        while (at < header.size() && header[at] == ' ') ++at;
        std::string value;
        if (at < header.size() && header[at] == '"') {
            ++at;
            while (at < header.size() && header[at] != '"') {
                // A backslash keeps the character after it, so an escaped quote stays in the value
                // instead of ending it.
                if (header[at] == '\\' && at + 1 < header.size()) ++at;
                value += header[at++];
            }
            if (at >= header.size()) return std::nullopt;  // no closing quote
            ++at;
        } else {
            const size_t end = header.find(',', at);
            value = std::string(header.substr(
                at, end == std::string_view::npos ? std::string_view::npos : end - at));
            while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
                value.pop_back();
            at = end == std::string_view::npos ? header.size() : end;
        }
        bool same = key.size() == name.size();
        for (size_t i = 0; same && i < key.size(); ++i)
            same = std::tolower(static_cast<unsigned char>(key[i])) ==
                   std::tolower(static_cast<unsigned char>(name[i]));
        if (same) return value;
    }
    return std::nullopt;
}

void TDigestReplay::Prune(TClock::time_point now) {
    for (auto i = Nonces_.begin(); i != Nonces_.end();)
        i = now - i->second.FirstSeen > NonceLife_ ? Nonces_.erase(i) : std::next(i);
    // Expired nonces are already gone here; if the live ones still fill kNoncesKept, the oldest by
    // FirstSeen move to Forgotten_ until a slot is free.
    while (Nonces_.size() >= kNoncesKept) {
        auto oldest = Nonces_.begin();
        for (auto i = Nonces_.begin(); i != Nonces_.end(); ++i)
            if (i->second.FirstSeen < oldest->second.FirstSeen) oldest = i;
        if (Forgotten_.size() >= kNoncesKept) Forgotten_.clear();
        Forgotten_.insert(oldest->first);
        Nonces_.erase(oldest);
    }
}

bool TDigestReplay::FirstUse(const std::string& nonce, uint64_t count, TClock::time_point now) {
    std::lock_guard lock(Mutex_);
    if (Forgotten_.contains(nonce)) return false;
    auto found = Nonces_.find(nonce);
    if (found == Nonces_.end()) {
        Prune(now);
        found = Nonces_.emplace(nonce, TNonce{now, {}}).first;
    } else if (now - found->second.FirstSeen > NonceLife_) {
        return false;
    }
    std::set<uint64_t>& counts = found->second.Counts;
    if (counts.size() >= kCountsPerNonce) return false;  // a client asks for a new nonce then
    // insert reports false for a count already in the set, which is the replay case.
    return counts.insert(count).second;
}

TDigestReplay::TClock::time_point TDigestReplay::Expiry(const std::string& nonce,
                                                        TClock::time_point now) {
    std::lock_guard lock(Mutex_);
    const auto found = Nonces_.find(nonce);
    // An unseen nonce gets a full life from now, the same start FirstUse would give it.
    return (found == Nonces_.end() ? now : found->second.FirstSeen) + NonceLife_;
}

bool TDigestReplay::Used(const std::string& nonce, uint64_t count) {
    std::lock_guard lock(Mutex_);
    if (Forgotten_.contains(nonce)) return true;
    const auto found = Nonces_.find(nonce);
    return found != Nonces_.end() && found->second.Counts.contains(count);
}
