/*
 * Answers the server's reachability questions. Numeric text is parsed with inet_pton, IPv4 first
 * and then IPv6. IsLoopbackSocket asks the kernel what a bound socket really got, so a name is
 * judged by what it resolved to. IsServedHost strips the port from a Host header, lowercases it
 * and compares it with the fixed loopback names and the configured address.
 */
#include "WebAddress.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>

bool IsLoopbackAddress(const std::string& address) {
    in_addr v4{};
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, address.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
    return false;
}

bool IsNumericAddress(const std::string& address) {
    in_addr v4{};
    in6_addr v6{};
    return inet_pton(AF_INET, address.c_str(), &v4) == 1 ||
           inet_pton(AF_INET6, address.c_str(), &v6) == 1;
}

bool IsLoopbackSocket(int fd) {
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0) return false;
    if (bound.ss_family == AF_INET)
        return (ntohl(reinterpret_cast<const sockaddr_in*>(&bound)->sin_addr.s_addr) >> 24) == 127;
    if (bound.ss_family != AF_INET6) return false;
    const in6_addr& v6 = reinterpret_cast<const sockaddr_in6*>(&bound)->sin6_addr;
    if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
    // IPv4 loopback written as IPv6 (::ffff:127.x.y.z).
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

namespace {
std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// The host part of a Host header without its port; empty when malformed.
std::string HostWithoutPort(std::string_view host) {
    size_t end = host.size();
    // A bracketed IPv6 host keeps its brackets: "[::1]:8080" ends just after ']', giving the name
    // "[::1]".
    if (!host.empty() && host.front() == '[') {
        end = host.find(']');
        if (end == std::string_view::npos) return {};
        ++end;
    } else if (const size_t colon = host.find(':'); colon != std::string_view::npos) {
        end = colon;
    }
    const std::string_view port = host.substr(end);
    if (!port.empty()) {
        // The port part may be ':' and up to five digits: ":8080" and a bare ":" pass, while
        // ":80a" or ":123456" empty the name.
        if (port.front() != ':' || port.size() > 6) return {};
        if (!std::all_of(port.begin() + 1, port.end(),
                         [](unsigned char c) { return std::isdigit(c); }))
            return {};
    }
    return Lower(host.substr(0, end));
}
}  // namespace

bool IsServedHost(std::string_view host, const std::string& configured) {
    const std::string name = HostWithoutPort(host);
    if (name.empty()) return false;
    if (name == "127.0.0.1" || name == "localhost" || name == "[::1]") return true;
    const std::string own = Lower(configured);
    // A configured IPv6 address is bracketed to match the Host form, so "fe80::1" is compared as
    // "[fe80::1]".
    return name == (own.find(':') != std::string::npos ? "[" + own + "]" : own);
}
