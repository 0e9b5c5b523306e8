#pragma once

#include <string>

#include "RangedInt.h"

// The built-in web server of both programs. The password is not here: the
// window keeps it in the desktop's secret store, fotello-snap reads it from
// SecretFile.
struct TWebSettings {
    bool On = false;
    std::string Address = "127.0.0.1";
    TRangedInt<1, 65535> Port = 8080;
    TRangedInt<1, 30> Fps = 10;            // frames per second of the live streams
    std::string User;                      // required beyond the loopback address
    std::string SecretFile;                // fotello-snap: file with the password, mode 0600
    std::string Cert;                      // PEM certificate; with Key, the server speaks HTTPS
    std::string Key;                       // PEM private key
    TRangedInt<1, 200> MaxClients = 20;    // live streams at once, all addresses together
};
