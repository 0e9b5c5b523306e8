#pragma once

#include <optional>
#include <string_view>

// Small text helpers of the settings file, on plain bytes: names in the file
// are ASCII, so letter case is folded for A-Z only.

bool EqualIgnoringCase(std::string_view a, std::string_view b);

// Blanks and tabs off both ends.
std::string_view TrimBlanks(std::string_view text);

// Decimal digits with an optional leading minus sign and nothing else; values
// beyond the range of long long are refused too.
std::optional<long long> ParseDecimal(std::string_view text);
