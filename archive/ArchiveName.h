#pragma once

#include <string>

#include "DateTimeFormat.h"

// The name prefix of a prefix selector: 0 none, 1 "Cam1-", 2 "Cam2-".
std::string ArchivePrefix(int prefixSelector);

// "yy-mm-dd_hhmmss" of a moment: 5 June 2004 20:24:51 gives "04-06-05_202451".
std::string ArchiveTimeStamp(const TLocalTime& time);

// The archive copy's name: prefix, time stamp and the output file's extension
// exactly as written there (none when the output file name has none). A
// later copy of the same second (`copy` 2, 3, ...) carries "-2", "-3" after
// the time stamp.
std::string ArchiveFileName(int prefixSelector, const TLocalTime& time,
                            const std::string& outputFile, int copy = 1);
