#pragma once

#include <string>

// Where the programs report to a home-automation system over MQTT. The
// password is not here: the window keeps it in the desktop's secret store,
// fotello-snap reads it from SecretFile.
struct TMqttSettings {
    std::string Broker;      // mqtt://host[:port] or mqtts://host[:port]; empty: off
    std::string User;        // empty: no login
    std::string SecretFile;  // fotello-snap: file with the password, mode 0600
    std::string DeviceId;    // empty: the host name
    std::string DiscoveryPrefix = "homeassistant";
    std::string CaFile;  // TLS authorities; empty: the system's
    // The largest picture sent to a broker that names no limit of its own
    // (MQTT 3.1.1), in bytes, 0 or less: no limit; a larger one goes out
    // as a smaller JPEG.
    int MaxPicture = 1000000;
};
