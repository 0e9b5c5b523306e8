#pragma once

#include <string>
#include <string_view>

// Compares two secrets in a time that depends on their lengths only, not
// on where they first differ.
bool SameSecret(std::string_view a, std::string_view b);

// What the server needs before it may start, or why it must not: listening
// beyond this machine needs a user and a password; a certificate needs its
// key. Empty when the server may start.
std::string WebStartProblem(const std::string& address, const std::string& user,
                            const std::string& password, const std::string& certFile,
                            const std::string& keyFile);
