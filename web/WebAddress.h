#pragma once

#include <string>

// Whether the server listening on `address` is reachable from this machine
// only: 127.0.0.0/8, ::1 or "localhost".
bool IsLoopbackAddress(const std::string& address);
