/*
 * Wraps written output bytes for serving. The content type comes from the leading bytes, and the
 * entity tag comes from a hash of all the bytes plus their length. MatchesETag checks that tag
 * against an If-None-Match list.
 */
#include "WebPicture.h"

#include <cstdint>
#include <cstdio>

namespace {
bool StartsWith(const std::string& bytes, std::string_view signature) {
    // Bytes shorter than the signature compare unequal, so a short or empty file matches no
    // signature and ends as application/octet-stream.
    return bytes.compare(0, signature.size(), signature) == 0;
}

// FNV-1a over the bytes: cheap, and the same picture gives the same tag.
std::string ContentTag(const std::string& bytes) {
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char byte : bytes) hash = (hash ^ byte) * 1099511628211ull;
    char text[40];
    // The tag is the 16-digit hex hash, a dash and the length in hex, all in quotes, so a 255-byte
    // file ends in -ff"; 40 characters hold the longest form.
    std::snprintf(text, sizeof text, "\"%016llx-%zx\"", static_cast<unsigned long long>(hash),
                  bytes.size());
    return text;
}
}  // namespace

std::string PictureContentType(const std::string& bytes) {
    if (StartsWith(bytes, "\xFF\xD8\xFF")) return "image/jpeg";
    if (StartsWith(bytes, "\x89PNG\r\n\x1A\n")) return "image/png";
    if (StartsWith(bytes, "GIF87a") || StartsWith(bytes, "GIF89a")) return "image/gif";
    if (StartsWith(bytes, "BM")) return "image/bmp";
    if (StartsWith(bytes, "\xD7\xCD\xC6\x9A")) return "image/wmf";
    return "application/octet-stream";
}

std::shared_ptr<const TWebPicture> MakeWebPicture(std::string bytes,
                                                  std::chrono::system_clock::time_point written) {
    auto picture = std::make_shared<TWebPicture>();
    picture->ContentType = PictureContentType(bytes);
    picture->ETag = ContentTag(bytes);
    picture->Bytes = std::move(bytes);
    picture->Written = written;
    return picture;
}

bool MatchesETag(const std::string& ifNoneMatch, const std::string& etag) {
    size_t start = 0;
    while (start < ifNoneMatch.size()) {
        size_t end = ifNoneMatch.find(',', start);
        if (end == std::string::npos) end = ifNoneMatch.size();
        std::string tag = ifNoneMatch.substr(start, end - start);
        const size_t first = tag.find_first_not_of(" \t");
        const size_t last = tag.find_last_not_of(" \t");
        // Each comma-separated entry is trimmed of spaces and tabs; an empty entry, as in ",,",
        // becomes "" and matches nothing.
        tag = first == std::string::npos ? std::string() : tag.substr(first, last - first + 1);
        if (tag.rfind("W/", 0) == 0) tag.erase(0, 2);  // a weak match is enough for GET
        // "*" matches whatever picture is there.
        if (tag == "*" || tag == etag) return true;
        start = end + 1;
    }
    return false;
}
