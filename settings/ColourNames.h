#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "GeneralSettings.h"

struct TColourName {
    const char* Name;
    TColour Value;
};

// The colours that the settings file writes by name: 20 fixed colours, the
// desktop's system colours, clNone and clDefault.
std::span<const TColourName> ColourNames();

// The colour's name, or "$" and eight upper-case hex digits ("$00030201").
std::string ColourToText(TColour colour);

// A colour name in any letter case, a decimal integer, or "$" and hex digits;
// nothing for any other text.
std::optional<TColour> ColourFromText(std::string_view text);
