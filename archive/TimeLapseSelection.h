#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "DateTimeFormat.h"

// Which archive pictures belong to a camera: 1 or 2 takes the names with
// that camera's prefix ("Cam1-", "Cam2-") and the names without a prefix
// (which the Archive buttons and fotello-snap give); 0 takes all of them.
// Pictures taken from `from` to `to` (both included) are listed, oldest
// first, as paths in the folder.
std::vector<std::string> ArchivePicturesBetween(const std::string& folder, int camera,
                                                const TLocalTime& from, const TLocalTime& to,
                                                int nowYear);

// Orders picture paths by the time their archive names give (names of
// other files last, by name); the same second keeps the name order.
void SortByTimeTaken(std::vector<std::string>& paths);

// Reads "yyyy-mm-dd", "yyyy-mm-dd hh:mm" or "yyyy-mm-dd hh:mm:ss" (a "T" may
// stand for the space). A date alone is the day's start, or with
// `endOfDay` its last second.
std::optional<TLocalTime> ParseLocalTime(const std::string& text, bool endOfDay);
