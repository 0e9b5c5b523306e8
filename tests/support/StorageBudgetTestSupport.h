#pragma once

// The storage budget's tests: one fixed "now" and the archive's names for
// pictures taken some days before it.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "ArchiveNames.h"
#include "DateTimeFormat.h"

// 15 December 2026, 12:00:00.
inline TLocalTime BudgetNow() {
    TLocalTime t;
    t.Year = 2026;
    t.Month = 12;
    t.Day = 15;
    t.Hour = 12;
    return t;
}

inline std::string NameDaysAgo(int days, const std::string& prefix = "", const std::string& ext = ".jpg",
                               int seconds = 0) {
    return ArchiveNameDaysBefore(BudgetNow(), days, prefix, ext, seconds);
}

// A file of `bytes` bytes.
inline void MakeFile(const std::filesystem::path& path, uintmax_t bytes = 100) {
    std::ofstream(path, std::ios::binary) << std::string(std::min<uintmax_t>(bytes, 64), 'x');
    std::filesystem::resize_file(path, bytes);
}
