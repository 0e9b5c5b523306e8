#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The pixels a picture file's header says it holds (width x height), read
// without decoding anything: PNG, JPEG, GIF and BMP. Nothing for other
// formats or headers that cannot be read.
std::optional<uint64_t> ClaimedPixels(const std::string& path);
