/*
 * Parses a broker setting into host, port and TLS flag, and prints it back as host:port for
 * messages. Parsing strips the scheme, which also sets the default port, drops one trailing slash,
 * then splits the host from an optional port, with IPv6 hosts in brackets. Every rejection goes
 * through one lambda that writes the reason to `error` when that pointer is given.
 */
#include "BrokerAddress.h"

#include <charconv>

std::string TBrokerAddress::Text() const {
    // Any colon in the host marks an IPv6 literal, which needs brackets so the port separator
    // stays unambiguous: host ::1 and port 1883 give [::1]:1883.
    const bool ipv6 = Host.find(':') != std::string::npos;
    return (ipv6 ? "[" + Host + "]" : Host) + ":" + std::to_string(Port);
}

std::optional<TBrokerAddress> ParseBrokerAddress(const std::string& text, std::string* error) {
    // An address with a login in it is not repeated: it may hold a password.
    const bool login = text.find('@') != std::string::npos;
    auto fail = [&](const std::string& why) -> std::optional<TBrokerAddress> {
        if (error)
            *error =
                (login ? std::string("broker address") : "broker \"" + text + "\"") + ": " + why;
        return std::nullopt;
    };
    TBrokerAddress address;
    std::string rest;
    // rfind starting at position 0 can only match at the start, so this is a prefix test.
    if (text.rfind("mqtt://", 0) == 0) {
        rest = text.substr(7);
    } else if (text.rfind("mqtts://", 0) == 0) {
        rest = text.substr(8);
        address.Tls = true;
        address.Port = 8883;
    } else {
        return fail("use mqtt://host[:port] or mqtts://host[:port]");
    }
    if (!rest.empty() && rest.back() == '/') rest.pop_back();
    if (rest.find('/') != std::string::npos) return fail("an address has no path");
    if (rest.find('@') != std::string::npos)
        return fail("the user and password go in their own settings, not in the address");
    std::string port;
    if (!rest.empty() && rest.front() == '[') {
        const size_t close = rest.find(']');
        if (close == std::string::npos) return fail("unclosed [");
        // The brackets are dropped from Host; an empty pair "[]" leaves Host empty, which fails
        // below.
        address.Host = rest.substr(1, close - 1);
        if (close + 1 < rest.size()) {
            if (rest[close + 1] != ':') return fail("expected :port after ]");
            port = rest.substr(close + 2);
            if (port.empty()) return fail("no port after :");
        }
    } else {
        const size_t colon = rest.find(':');
        // With no colon, substr(0, npos) keeps the whole rest as the host.
        address.Host = rest.substr(0, colon);
        if (colon != std::string::npos) {
            port = rest.substr(colon + 1);
            if (port.empty()) return fail("no port after :");
        }
    }
    if (address.Host.empty()) return fail("no host");
    if (!port.empty()) {
        int value = 0;
        const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
        // from_chars must consume the whole text, so "80x" and "+80" both fail, and a number too
        // large for int sets ec.
        if (ec != std::errc() || end != port.data() + port.size() || value < 1 || value > 65535)
            return fail("port \"" + port + "\" is not a number from 1 to 65535");
        address.Port = value;
    }
    return address;
}
