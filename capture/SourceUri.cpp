/*
 * Parses the settings file's source text into a TSourceUri, and moves a user name and password
 * into and out of a URI's authority. Test patterns are recognised first, then control characters
 * are refused, then one of four schemes is matched without regard to case and rewritten in lower
 * case. AuthorityOf finds the span between "://" and the next '/', which both credential functions
 * use.
 */
#include "SourceUri.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include <glib.h>

namespace {

bool StartsWithNoCase(const std::string& text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    });
}

// A whole decimal number in [kTestPatternMinSize, kTestPatternMaxSize].
std::optional<int> ParseDimension(std::string_view digits) {
    // Five digits already exceed the largest size, so longer input is refused before parsing;
    // from_chars must also consume every character, so "640px" fails.
    if (digits.empty() || digits.size() > 5) return std::nullopt;
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    if (value < kTestPatternMinSize || value > kTestPatternMaxSize) return std::nullopt;
    return value;
}

std::optional<TSourceUri> ParseTestPattern(std::string_view size) {
    TSourceUri result;
    result.Kind = TSourceKind::TestPattern;
    // A bare "testsrc:" keeps the 640x480 defaults.
    if (size.empty()) return result;
    // Splits at the first x or X: "800x600" gives 800 by 600, while "800" alone, "800x" or a side
    // below 16 makes the whole source invalid.
    const size_t cross = size.find_first_of("xX");
    if (cross == std::string_view::npos) return std::nullopt;
    const auto width = ParseDimension(size.substr(0, cross));
    const auto height = ParseDimension(size.substr(cross + 1));
    if (!width || !height) return std::nullopt;
    result.Width = *width;
    result.Height = *height;
    return result;
}

bool HasControlCharacters(const std::string& text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return std::iscntrl(static_cast<unsigned char>(c)) != 0; });
}

}  // namespace

std::optional<TSourceUri> ParseSourceUri(const std::string& text) {
    constexpr std::string_view kTestSource = "testsrc:";
    if (StartsWithNoCase(text, kTestSource))
        return ParseTestPattern(std::string_view(text).substr(kTestSource.size()));

    // Any control character, tab and newline included, rejects the text.
    if (HasControlCharacters(text)) return std::nullopt;
    struct TScheme {
        std::string_view Prefix;
        TSourceKind Kind;
    };
    static constexpr TScheme kSchemes[] = {
        {"file://", TSourceKind::File},
        {"rtsp://", TSourceKind::Network},
        {"http://", TSourceKind::Network},
        {"https://", TSourceKind::Network},
    };
    for (const TScheme& scheme : kSchemes) {
        if (!StartsWithNoCase(text, scheme.Prefix)) continue;
        // A scheme with nothing after it is no source.
        if (text.size() == scheme.Prefix.size()) return std::nullopt;
        TSourceUri result;
        result.Kind = scheme.Kind;
        // GStreamer finds its URI handlers by the lower-case scheme.
        result.Uri = std::string(scheme.Prefix) + text.substr(scheme.Prefix.size());
        return result;
    }
    return std::nullopt;
}

namespace {
// Where the authority of a URI with "://" starts and ends.
std::pair<size_t, size_t> AuthorityOf(const std::string& uri) {
    const size_t scheme = uri.find("://");
    if (scheme == std::string::npos) return {std::string::npos, std::string::npos};
    const size_t start = scheme + 3;
    // A password may hold '?' and '#' unescaped: only '/' ends the authority.
    const size_t end = uri.find('/', start);
    return {start, end == std::string::npos ? uri.size() : end};
}

std::string Unescaped(const std::string& text) {
    gchar* plain = g_uri_unescape_string(text.c_str(), nullptr);
    // When unescaping fails, the text is kept as written.
    std::string result = plain ? plain : text;
    g_free(plain);
    return result;
}

std::string Escaped(const std::string& text) {
    // Only unreserved characters stay as they are, so ':' and '@' in a name or password become %3A
    // and %40 and cannot split the user part.
    gchar* escaped = g_uri_escape_string(text.c_str(), nullptr, FALSE);
    std::string result = escaped ? escaped : "";
    g_free(escaped);
    return result;
}
}  // namespace

TUriCredentials SplitUriCredentials(const std::string& uri) {
    TUriCredentials result{uri, {}, {}};
    const auto [start, end] = AuthorityOf(uri);
    // URIs without "://" and file: URIs come back untouched, with no credentials.
    if (start == std::string::npos || uri.rfind("file:", 0) == 0) return result;
    const std::string authority = uri.substr(start, end - start);
    const size_t at = authority.rfind('@');
    if (at == std::string::npos) return result;
    const std::string userInfo = authority.substr(0, at);
    const size_t colon = userInfo.find(':');
    result.User = Unescaped(userInfo.substr(0, colon));
    if (colon != std::string::npos) result.Password = Unescaped(userInfo.substr(colon + 1));
    result.Uri = uri.substr(0, start) + uri.substr(start + at + 1);
    return result;
}

std::string JoinUriCredentials(const std::string& uri, const std::string& user,
                               const std::string& password) {
    const auto [start, end] = AuthorityOf(uri);
    if (user.empty() || start == std::string::npos) return uri;
    std::string userInfo = Escaped(user);
    if (!password.empty()) {
        userInfo += ':';
        userInfo += Escaped(password);
    }
    userInfo += '@';
    std::string joined = uri;
    joined.insert(start, userInfo);
    return joined;
}
