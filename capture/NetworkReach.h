#pragma once

#include <chrono>
#include <string>

#include "SourceProblem.h"

// Tries to reach the host of a network URI (rtsp://, http://, https://):
// resolves its name and opens a TCP connection, which is closed again.
// Gives the reason when that fails, no problem when the host answers (or
// the URI names no network host). Blocks up to about `timeout` plus the
// name look-up; run it off the user-interface thread.
TSourceProblem ProbeNetworkHost(const std::string& uri, std::chrono::milliseconds timeout);
