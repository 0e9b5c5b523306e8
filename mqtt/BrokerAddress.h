#pragma once

#include <optional>
#include <string>

// A broker as the settings name it: mqtt://host[:port] (1883) or
// mqtts://host[:port] (8883, TLS).
struct TBrokerAddress {
    std::string Host;
    int Port = 1883;
    bool Tls = false;

    // "host:port", for messages.
    std::string Text() const;
};

// Nothing, with `error` set, for anything else (another scheme, a path, a
// login in the address, a bad port).
std::optional<TBrokerAddress> ParseBrokerAddress(const std::string& text, std::string* error);
