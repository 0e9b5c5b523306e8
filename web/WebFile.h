#pragma once

#include <optional>
#include <string>

// Reads a certificate or key file the server is given: a regular file of at
// most `longest` bytes, opened without waiting (a FIFO or a device is
// refused, never read). Nothing and the reason in `error` otherwise.
std::optional<std::string> ReadServerFile(const std::string& path, size_t longest,
                                          std::string* error);
