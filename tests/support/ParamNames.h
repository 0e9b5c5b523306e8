#pragma once

#include <cctype>
#include <string>

// A readable name for a case of a parameterised test, from any text: letters
// and digits stay, everything else becomes "_", and the case's number goes
// last, so that two cases never share a name.
inline std::string ReadableCaseName(const std::string& text, size_t index) {
    std::string name;
    for (const unsigned char c : text) {
        const bool keep = std::isalnum(c) != 0;
        if (keep || (!name.empty() && name.back() != '_')) name += keep ? static_cast<char>(c) : '_';
    }
    if (!name.empty() && name.back() == '_') name.pop_back();
    return (name.empty() ? std::string("Empty") : name) + "_" + std::to_string(index);
}
