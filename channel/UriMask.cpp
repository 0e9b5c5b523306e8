#include "UriMask.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace {
struct TSpan {
    size_t Begin;
    size_t End;
};

bool IsPort(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

// Where the password of the user part lies, if there is one.
std::optional<TSpan> PasswordSpan(const std::string& uri) {
    const size_t scheme = uri.find("://");
    if (scheme == std::string::npos) return std::nullopt;
    const size_t start = scheme + 3;
    const size_t slash = std::min(uri.find('/', start), uri.size());
    // '?' and '#' do not end the user part here: a password may hold them.
    const std::string_view authority = std::string_view(uri).substr(start, slash - start);
    const size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        const size_t colon = authority.substr(0, at).find(':');
        if (colon == std::string_view::npos) return std::nullopt;
        return TSpan{start + colon + 1, start + at};
    }
    // No '@' before the first '/': a password holding '/' still has one
    // later. A port or an IPv6 address explains a ':' without it.
    const size_t colon = authority.find(':');
    if (colon == std::string_view::npos || authority.front() == '[') return std::nullopt;
    if (IsPort(authority.substr(colon + 1).substr(
            0, authority.find_first_of("?#", colon) - colon - 1)))
        return std::nullopt;
    const size_t firstAt = uri.find('@', slash);
    if (firstAt == std::string::npos) return std::nullopt;
    const size_t nextSlash = std::min(uri.find('/', firstAt), uri.size());
    const size_t lastAt = uri.rfind('@', nextSlash - 1);
    return TSpan{start + colon + 1, lastAt};
}
}  // namespace

std::string MaskUriPassword(const std::string& uri) {
    const std::optional<TSpan> password = PasswordSpan(uri);
    if (!password) return uri;
    return uri.substr(0, password->Begin) + "****" + uri.substr(password->End);
}

bool UriHoldsPassword(const std::string& uri) {
    return PasswordSpan(uri).has_value();
}
