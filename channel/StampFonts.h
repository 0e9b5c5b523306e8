#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <fontconfig/fontconfig.h>
#include <hb.h>

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

// The user's language as fontconfig and HarfBuzz name it ("ja-jp", "zh-cn"):
// Chinese, Japanese and Korean share characters but not their shapes.
std::string StampLanguage();

// The faces the stamp draws with: its own font (DejaVu Sans) first, then the
// fonts that fontconfig offers as its fallback for that family, each at the
// stamp's pixel size. Everything is looked up once per process: the fallback
// list on the first character the stamp's font lacks, each fallback face on
// its first use, each character's face on its first appearance. Stamps in
// Latin script never start fontconfig.
//
// One instance for the whole program; FreeType and HarfBuzz fonts are not
// thread-safe, so every use holds Lock.
class TStampFonts {
public:
    static TStampFonts& Instance();

    std::mutex Lock;

    // Index of the face that draws `point`: the first in the list whose
    // character map has it; -1 when none has it.
    int FaceFor(char32_t point);
    // True when face `face` maps `point` to a glyph.
    bool Covers(int face, char32_t point);

    // The face that draws what no face has (its missing-glyph box): the
    // first that opens; -1 when none does, and the stamp draws only its box.
    int DefaultFace();
    // Of a face that FaceFor, Covers or DefaultFace has given:
    FT_Face Face(int face) { return FaceAt(face)->Face; }
    hb_font_t* ShapingFont(int face) { return FaceAt(face)->Shaping; }
    const std::string& FileName(int face) { return Candidates_[face].File; }

    // Metrics of the stamp's own font (of the pixel size without it).
    int LineHeight() const { return LineHeight_; }
    int Ascent() const { return Ascent_; }

    TStampFonts(const TStampFonts&) = delete;
    TStampFonts& operator=(const TStampFonts&) = delete;

private:
    struct TFace {
        std::string File;
        int Index = 0;
        FT_Face Face = nullptr;
        hb_font_t* Shaping = nullptr;
        ~TFace();
    };
    struct TCandidate {
        std::string File;
        int Index = 0;
        const FcCharSet* Characters = nullptr;  // fontconfig's, of a fallback
        std::unique_ptr<TFace> Opened;
        bool Failed = false;  // cannot be opened or scaled (a bitmap-only font)
    };

    TStampFonts();
    ~TStampFonts();
    // The face at `face` in the list, opened on first use; null when it
    // cannot be used.
    TFace* FaceAt(int face);
    std::unique_ptr<TFace> Open(const std::string& file, int index);
    bool MayCover(TCandidate& candidate, char32_t point);
    void LoadFallbacks();

    FT_Library Library_ = nullptr;
    FcConfig* Config_ = nullptr;  // of the fallbacks, with the list that holds their character sets
    FcFontSet* Fallbacks_ = nullptr;
    std::vector<TCandidate> Candidates_;  // the stamp's font, then the fallbacks
    bool FallbacksLoaded_ = false;
    std::unordered_map<char32_t, int> FaceOfPoint_;
    int Ascent_ = 0;
    int LineHeight_ = 0;
};
