/*
 * Checks a destination URI, splits it into protocol, folder URL and file name, and joins a folder
 * URI with a file name. ParseRemoteLocation rejects an empty URI, control characters and an
 * embedded password before it quotes the URI in any message, so later error texts show only the
 * masked form. S3 destinations also need an endpoint and a region, and their folder is rebuilt in
 * path style from the endpoint and the bucket.
 */
#include "PublishTarget.h"

#include "UriMask.h"

namespace {
std::optional<TPublishProtocol> ProtocolOf(const std::string& scheme) {
    if (scheme == "sftp") return TPublishProtocol::Sftp;
    if (scheme == "ftp") return TPublishProtocol::Ftp;
    if (scheme == "ftps") return TPublishProtocol::Ftps;
    if (scheme == "http" || scheme == "https") return TPublishProtocol::Http;
    if (scheme == "s3") return TPublishProtocol::S3;
    return std::nullopt;
}

bool HasControlCharacters(const std::string& text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}
}  // namespace

std::optional<TRemoteLocation> ParseRemoteLocation(const TPublishTarget& target, std::string* error) {
    auto fail = [error](const std::string& why) -> std::optional<TRemoteLocation> {
        if (error) *error = why;
        return std::nullopt;
    };
    const std::string& uri = target.Uri;
    if (uri.empty()) return fail("no destination");
    if (HasControlCharacters(uri)) return fail("the destination contains control characters");
    // Before anything quotes the destination: a password is never shown.
    if (UriHoldsPassword(uri))
        return fail("the destination holds a password: enter it as the secret instead");
    // Messages about the URI's shape quote this masked copy.
    std::string shown(1, '"');
    shown.append(MaskUriPassword(uri)).push_back('"');
    const size_t colon = uri.find("://");
    if (colon == std::string::npos)
        return fail(shown + " is not a URI (sftp://, ftp://, ftps://, https:// or s3://)");
    const std::optional<TPublishProtocol> protocol = ProtocolOf(uri.substr(0, colon));
    if (!protocol) return fail("unsupported protocol \"" + uri.substr(0, colon) + "\"");
    const size_t hostStart = colon + 3;
    const size_t pathStart = uri.find('/', hostStart);
    if (pathStart == std::string::npos || pathStart == hostStart)
        return fail(shown + " names no server and file");
    const size_t lastSlash = uri.find_last_of('/');
    if (lastSlash + 1 >= uri.size()) return fail(shown + " names a folder, not a file");
    if (uri.find('?') != std::string::npos || uri.find('#') != std::string::npos)
        return fail(shown + " has a query or fragment");

    TRemoteLocation location{*protocol, uri.substr(0, lastSlash + 1), uri.substr(lastSlash + 1)};
    if (*protocol == TPublishProtocol::S3) {
        if (target.Endpoint.empty()) return fail("S3 needs an endpoint (https://host)");
        if (target.Region.empty()) return fail("S3 needs a region");
        if (target.Endpoint.rfind("http://", 0) != 0 && target.Endpoint.rfind("https://", 0) != 0)
            return fail("the S3 endpoint must start with http:// or https://");
        if (HasControlCharacters(target.Endpoint) || HasControlCharacters(target.Region))
            return fail("the S3 endpoint or region contains control characters");
        std::string endpoint = target.Endpoint;
        while (!endpoint.empty() && endpoint.back() == '/') endpoint.pop_back();
        // Path-style addressing: endpoint/bucket/key, which every S3-compatible server takes.
        location.Folder = endpoint + "/" + uri.substr(hostStart, lastSlash + 1 - hostStart);
    }
    return location;
}

std::string RemoteFileUri(const std::string& folderUri, const std::string& name) {
    if (!folderUri.empty() && folderUri.back() == '/') return folderUri + name;
    return folderUri + "/" + name;
}
