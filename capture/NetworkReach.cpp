/*
 * Resolves a URI's host and tries a TCP connection to each of its addresses in turn, reporting no
 * problem on the first success and a TSourceProblem for the last failure. GStreamer's URI parser
 * supplies host, scheme and port, and the scheme picks the port when the URI names none.
 * ConnectOnce opens one non-blocking socket per address and closes it before it returns.
 */
#include "NetworkReach.h"

#include <fcntl.h>
#include <gst/gst.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "GStreamerInit.h"

namespace {

// The scheme arrives lower-cased; any other scheme, http included, gets 80.
int DefaultPort(const std::string& scheme) {
    if (scheme == "rtsp") return 554;
    if (scheme == "https") return 443;
    return 80;
}

// Connects one address; 0 on success, else the errno of the failure
// (ETIMEDOUT when no answer came in time).
int ConnectOnce(const addrinfo& address, std::chrono::milliseconds timeout) {
    const int fd = socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                          address.ai_protocol);
    if (fd < 0) return errno;
    int result = 0;
    if (connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
        result = errno;
        // A non-blocking connect usually reports EINPROGRESS, and its outcome is read once the
        // socket turns writable; a poll error also counts as a timeout.
        if (result == EINPROGRESS) {
            pollfd waiting{fd, POLLOUT, 0};
            const int ready = poll(&waiting, 1, static_cast<int>(timeout.count()));
            if (ready <= 0) {
                result = ETIMEDOUT;
            } else {
                socklen_t length = sizeof result;
                // SO_ERROR holds the result of the connect, 0 when it succeeded.
                if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &length) != 0) result = errno;
            }
        }
    }
    close(fd);
    return result;
}

}  // namespace

TSourceProblem ProbeNetworkHost(const std::string& uri, std::chrono::milliseconds timeout) {
    EnsureGStreamer();
    std::unique_ptr<GstUri, decltype(&gst_uri_unref)> parsed(gst_uri_from_string(uri.c_str()),
                                                             gst_uri_unref);
    // A URI GStreamer cannot parse, or one without a host, gives no problem.
    if (!parsed || !gst_uri_get_host(parsed.get())) return {};
    const std::string host = gst_uri_get_host(parsed.get());
    const char* scheme = gst_uri_get_scheme(parsed.get());
    const unsigned port = gst_uri_get_port(parsed.get());
    std::string lowerScheme = scheme ? scheme : "";
    for (char& c : lowerScheme) c = g_ascii_tolower(c);
    const std::string service =
        std::to_string(port == GST_URI_NO_PORT ? DefaultPort(lowerScheme) : port);

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int lookup = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    // These answers mean the name itself is unknown; other look-up failures keep the resolver's
    // text as detail.
    if (lookup == EAI_NONAME || lookup == EAI_NODATA || lookup == EAI_FAIL)
        return {TSourceProblemKind::UnknownHost, {}};
    if (lookup != 0) return {TSourceProblemKind::CannotConnect, gai_strerror(lookup)};
    int failure = 0;
    // Only the last address's failure is kept, e.g. an IPv6 refusal followed by an IPv4 timeout
    // reports NoAnswer.
    for (const addrinfo* address = found; address; address = address->ai_next) {
        failure = ConnectOnce(*address, timeout);
        if (failure == 0) break;
    }
    freeaddrinfo(found);
    switch (failure) {
        case 0:
            return {};
        case ECONNREFUSED:
            return {TSourceProblemKind::ConnectionRefused, {}};
        case ETIMEDOUT:
            return {TSourceProblemKind::NoAnswer, {}};
        default:
            return {TSourceProblemKind::CannotConnect, std::strerror(failure)};
    }
}
