/*
 * Builds the fixed palettes as blue, green, red entries. Each is made on its first call and kept
 * in a function-local static, so every caller shares one vector. The twenty-colour and halftone
 * palettes are put together from the same two ten-colour runs, and the halftone palette also takes
 * in the 216-colour cube.
 */
#include "Palettes.h"

namespace {
// Arguments come red first but are stored blue first, in brace order. The casts keep the braces
// free of narrowing from int, so each value must lie in 0..255.
constexpr TPaletteEntry Rgb(int r, int g, int b) {
    return {static_cast<uint8_t>(b), static_cast<uint8_t>(g), static_cast<uint8_t>(r)};
}

// Returned by value, so each builder gets its own copy to append to.
std::vector<TPaletteEntry> FirstStatic() {
    return {Rgb(0, 0, 0),       Rgb(128, 0, 0),     Rgb(0, 128, 0),     Rgb(128, 128, 0),
            Rgb(0, 0, 128),     Rgb(128, 0, 128),   Rgb(0, 128, 128),   Rgb(192, 192, 192),
            Rgb(192, 220, 192), Rgb(166, 202, 240)};
}

// The ten colours that close the twenty-colour and halftone palettes.
std::vector<TPaletteEntry> LastStatic() {
    return {Rgb(255, 251, 240), Rgb(160, 160, 164), Rgb(128, 128, 128), Rgb(255, 0, 0),
            Rgb(0, 255, 0),     Rgb(255, 255, 0),   Rgb(0, 0, 255),     Rgb(255, 0, 255),
            Rgb(0, 255, 255),   Rgb(255, 255, 255)};
}
}  // namespace

const std::vector<TPaletteEntry>& StandardPalette16() {
    static const std::vector<TPaletteEntry> palette = {
        Rgb(0, 0, 0),       Rgb(128, 0, 0),   Rgb(0, 128, 0),   Rgb(128, 128, 0),
        Rgb(0, 0, 128),     Rgb(128, 0, 128), Rgb(0, 128, 128), Rgb(192, 192, 192),
        Rgb(128, 128, 128), Rgb(255, 0, 0),   Rgb(0, 255, 0),   Rgb(255, 255, 0),
        Rgb(0, 0, 255),     Rgb(255, 0, 255), Rgb(0, 255, 255), Rgb(255, 255, 255)};
    return palette;
}

const std::vector<TPaletteEntry>& StaticSystemColours20() {
    static const std::vector<TPaletteEntry> palette = [] {
        std::vector<TPaletteEntry> colours = FirstStatic();
        for (const TPaletteEntry& c : LastStatic()) colours.push_back(c);
        return colours;
    }();
    return palette;
}

const std::vector<TPaletteEntry>& NetscapePalette216() {
    static const std::vector<TPaletteEntry> palette = [] {
        std::vector<TPaletteEntry> colours;
        colours.reserve(216);
        // Red varies slowest, so the place is 36r + 6g + b. For example, (r, g, b) = (1, 2, 3)
        // sits at 36 + 12 + 3 = 51 and holds (51, 102, 153).
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b) colours.push_back(Rgb(r * 51, g * 51, b * 51));
        return colours;
    }();
    return palette;
}

const std::vector<TPaletteEntry>& HalftonePalette256() {
    static const std::vector<TPaletteEntry> palette = [] {
        // Counts add up to 10 + 216 + 20 + 10 = 256. The cube fills places 10..225, the greys
        // 226..245 and the last static colours 246..255.
        std::vector<TPaletteEntry> colours = FirstStatic();
        for (const TPaletteEntry& c : NetscapePalette216()) colours.push_back(c);
        // Twenty greys that the cube lacks, so that grey scenes keep their
        // tones: thirds of each step of 51, then levels between those.
        static constexpr int greys[20] = {17,  34,  68,  85,  119, 136, 170, 187, 221, 238,
                                          8,   25,  42,  59,  76,  93,  110, 144, 178, 246};
        for (int v : greys) colours.push_back(Rgb(v, v, v));
        for (const TPaletteEntry& c : LastStatic()) colours.push_back(c);
        return colours;
    }();
    return palette;
}
