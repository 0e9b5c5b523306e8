#include "WebCredentials.h"

#include "WebAddress.h"

bool SameSecret(std::string_view a, std::string_view b) {
    // Every byte of the longer one is looked at, whatever the other holds.
    const size_t length = std::max(a.size(), b.size());
    unsigned difference = a.size() == b.size() ? 0u : 1u;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        difference |= static_cast<unsigned>(x ^ y);
    }
    return difference == 0;
}

std::string WebStartProblem(const std::string& address, const std::string& user,
                            const std::string& password, const std::string& certFile,
                            const std::string& keyFile) {
    if (address.empty()) return "no address to listen on";
    if (certFile.empty() != keyFile.empty())
        return certFile.empty() ? "a key file needs its certificate file"
                                : "a certificate file needs its key file";
    // A name is judged by the address it is bound to, once it is bound.
    if (IsNumericAddress(address) && !IsLoopbackAddress(address) &&
        (user.empty() || password.empty()))
        return "listening on " + address +
               " lets other machines in: set a user and a password first (only 127.0.0.1 may go "
               "without)";
    if (!user.empty() && password.empty()) return "the user \"" + user + "\" has no password";
    return {};
}
