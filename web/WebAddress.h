#pragma once

#include <string>
#include <string_view>

// Whether `address` is a numeric loopback address: 127.0.0.0/8 or ::1.
// A name is never taken for loopback: what it resolves to decides, and that
// is known only once the socket is bound (see IsLoopbackSocket).
bool IsLoopbackAddress(const std::string& address);
// Whether `address` is written as numbers (IPv4 or IPv6), not as a name.
bool IsNumericAddress(const std::string& address);
// Whether the socket is bound to a loopback address, so that only this
// machine can reach it.
bool IsLoopbackSocket(int fd);
// Whether a request's Host header names this machine's loopback
// (127.0.0.1, localhost, [::1]) or `configured`, the address the server was
// told to listen on; any port. A page from elsewhere whose name was made to
// point here names its own host and is refused.
bool IsServedHost(std::string_view host, const std::string& configured);
