#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Lays out one line of stamp text for drawing. The text is split into runs
// that one face draws in one direction: the bidirectional levels come from
// FriBidi (the paragraph takes the direction of its first strong letter, as
// a text box does), the runs of a level split where the script or the face
// changes, and each run is shaped by HarfBuzz, which joins Arabic, stacks
// Thai marks and forms Indic clusters. A run's face is the stamp's own font
// where it has the character, otherwise fontconfig's first fallback that
// has it (see TStampFonts); a mark stays with its letter's face.
// The stamp is one line, so of the line rules only the blanks at its end
// are reset to the paragraph's level before the runs are reordered;
// HarfBuzz mirrors brackets in right-to-left runs.

// One glyph, in drawing order from left to right.
struct TStampGlyph {
    int Face = 0;          // in TStampFonts
    uint32_t Glyph = 0;    // the face's glyph index; 0 is its missing-glyph box
    int X = 0;             // origin, in pixels from the line's left edge
    int Rise = 0;          // origin, in pixels above the baseline
    size_t Character = 0;  // the first character it draws, by index in the decoded text
};

// A character of the text that is drawn, and the glyph that the character
// map of its face gives it (0: the face has none, a box is drawn).
struct TStampCharacter {
    char32_t Point = 0;
    int Face = 0;
    uint32_t Glyph = 0;
};

struct TStampLayout {
    std::vector<TStampGlyph> Glyphs;
    int Width = 0;  // in pixels
    // In text order; without the invisible controls (direction marks,
    // joiners, variation selectors).
    std::vector<TStampCharacter> Characters;
    // The distinct characters that no installed font has, in text order.
    std::u32string Missing;
    bool NoFont = false;  // no font at all: nothing is drawn
};

// UTF-8 decoded; a malformed sequence gives one replacement character per byte.
std::u32string StampCodePoints(std::string_view text);

TStampLayout LayOutStampText(std::string_view utf8);

// The font file of face `face` of a layout.
std::string StampFaceFile(int face);

// Why some of the stamp is drawn as boxes, for the user; empty when nothing is.
std::string StampFontProblem(const TStampLayout& layout);
