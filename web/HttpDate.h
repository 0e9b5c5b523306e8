#pragma once

#include <chrono>
#include <string>

// "Wed, 16 Dec 2026 07:05:00 GMT", as Last-Modified carries it.
std::string HttpDate(std::chrono::system_clock::time_point time);
// "2026-12-16T07:05:00Z", as status.json carries it.
std::string IsoUtcTime(std::chrono::system_clock::time_point time);
