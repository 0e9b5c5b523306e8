#include "StampShaper.h"

#include <fribidi.h>

#include <algorithm>
#include <cstdio>

#include "StampFonts.h"

namespace {
// Characters with nothing to draw: direction marks and embeddings,
// joiners, variation selectors, the soft hyphen. They steer shaping and
// take the face of the character before them.
bool Invisible(char32_t p) {
    return p == 0x00AD || p == 0x034F || p == 0x061C || (p >= 0x180B && p <= 0x180F) ||
           (p >= 0x200B && p <= 0x200F) || (p >= 0x202A && p <= 0x202E) ||
           (p >= 0x2060 && p <= 0x206F) || p == 0xFEFF || (p >= 0xFE00 && p <= 0xFE0F) ||
           (p >= 0xE0000 && p <= 0xE0FFF);
}

bool IsMark(hb_unicode_funcs_t* unicode, char32_t p) {
    const hb_unicode_general_category_t category = hb_unicode_general_category(unicode, p);
    return category == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK ||
           category == HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK ||
           category == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK;
}

// 26.6 fixed point to whole pixels, rounded.
int Pixels(int64_t value) { return static_cast<int>((value + 32) >> 6); }

// Bidirectional levels (rules up to L1: blanks at the end of the line take
// the paragraph's level).
std::vector<FriBidiLevel> BidiLevels(const std::u32string& text) {
    const auto length = static_cast<FriBidiStrIndex>(text.size());
    const std::vector<FriBidiChar> points(text.begin(), text.end());
    std::vector<FriBidiCharType> types(text.size());
    std::vector<FriBidiBracketType> brackets(text.size());
    std::vector<FriBidiLevel> levels(text.size(), 0);
    fribidi_get_bidi_types(points.data(), length, types.data());
    fribidi_get_bracket_types(points.data(), length, types.data(), brackets.data());
    FriBidiParType direction = FRIBIDI_PAR_ON;
    if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), length, &direction,
                                            levels.data()) == 0)
        return std::vector<FriBidiLevel>(text.size(), 0);
    const FriBidiLevel paragraph = FRIBIDI_IS_RTL(direction) ? 1 : 0;
    for (size_t i = text.size(); i-- > 0;) {
        if (!FRIBIDI_IS_EXPLICIT_OR_BN_OR_WS(types[i]) && !FRIBIDI_IS_ISOLATE(types[i])) break;
        levels[i] = paragraph;
    }
    return levels;
}

// Each character's script; characters of every script (digits, blanks,
// punctuation) and marks take the script of the letters around them.
std::vector<hb_script_t> Scripts(hb_unicode_funcs_t* unicode, const std::u32string& text) {
    std::vector<hb_script_t> scripts(text.size(), HB_SCRIPT_COMMON);
    hb_script_t last = HB_SCRIPT_INVALID;
    for (size_t i = 0; i < text.size(); ++i) {
        const hb_script_t own = hb_unicode_script(unicode, text[i]);
        if (own != HB_SCRIPT_COMMON && own != HB_SCRIPT_INHERITED && own != HB_SCRIPT_UNKNOWN) {
            if (last == HB_SCRIPT_INVALID) std::fill(scripts.begin(), scripts.begin() + i, own);
            last = own;
        }
        scripts[i] = last == HB_SCRIPT_INVALID ? HB_SCRIPT_COMMON : last;
    }
    return scripts;
}

// The face that draws each character; a character no face has is noted
// as missing and drawn as the default face's box.
std::vector<int> Faces(TStampFonts& fonts, hb_unicode_funcs_t* unicode, const std::u32string& text,
                       int fallback, std::u32string& missing) {
    std::vector<int> faces(text.size(), -1);
    for (size_t i = 0; i < text.size(); ++i) {
        const char32_t p = text[i];
        const int before = i > 0 ? faces[i - 1] : -1;
        if (Invisible(p)) {
            faces[i] = before;  // a leading one takes the next face below
            continue;
        }
        if (before >= 0 && IsMark(unicode, p) && fonts.Covers(before, p)) {
            faces[i] = before;
            continue;
        }
        faces[i] = fonts.FaceFor(p);
        if (faces[i] < 0) {
            if (missing.find(p) == std::u32string::npos) missing += p;
            faces[i] = fallback;
        }
    }
    for (size_t i = text.size(); i-- > 0;)
        if (faces[i] < 0) faces[i] = i + 1 < text.size() ? faces[i + 1] : fallback;
    return faces;
}

struct TRun {
    size_t Start = 0;
    size_t Length = 0;
    FriBidiLevel Level = 0;
    hb_script_t Script = HB_SCRIPT_COMMON;
    int Face = 0;
};

// Maximal runs of one level, script and face, in text order.
std::vector<TRun> Runs(const std::vector<FriBidiLevel>& levels,
                       const std::vector<hb_script_t>& scripts, const std::vector<int>& faces) {
    std::vector<TRun> runs;
    for (size_t i = 0; i < levels.size(); ++i) {
        if (runs.empty() || levels[i] != runs.back().Level || scripts[i] != runs.back().Script ||
            faces[i] != runs.back().Face)
            runs.push_back({i, 0, levels[i], scripts[i], faces[i]});
        ++runs.back().Length;
    }
    return runs;
}

// Rule L2: from the highest level down to the lowest odd one, every
// sequence of runs at that level or above is reversed.
void ToVisualOrder(std::vector<TRun>& runs) {
    FriBidiLevel highest = 0, lowestOdd = 255;
    for (const TRun& run : runs) {
        highest = std::max(highest, run.Level);
        if (run.Level % 2) lowestOdd = std::min(lowestOdd, run.Level);
    }
    for (int level = highest; level >= lowestOdd && level > 0; --level) {
        for (auto it = runs.begin(); it != runs.end();) {
            if (it->Level < level) {
                ++it;
                continue;
            }
            auto end = std::find_if(it, runs.end(), [&](const TRun& r) { return r.Level < level; });
            std::reverse(it, end);
            it = end;
        }
    }
}

hb_language_t ShapingLanguage() {
    static const hb_language_t language = hb_language_from_string(StampLanguage().c_str(), -1);
    return language;
}
}  // namespace

std::u32string StampCodePoints(std::string_view text) {
    std::u32string points;
    points.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3
                                       : (lead >> 3) == 30 ? 4 : 0;
        char32_t point = length == 1 ? lead : length == 2 ? lead & 0x1F
                                      : length == 3 ? lead & 0x0F : lead & 0x07;
        bool valid = length > 0 && i + length <= text.size();
        for (int k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next >> 6) == 2;
            point = (point << 6) | (next & 0x3F);
        }
        if (!valid) {
            points.push_back(U'\uFFFD');
            ++i;
            continue;
        }
        points.push_back(point);
        i += length;
    }
    return points;
}

TStampLayout LayOutStampText(std::string_view utf8) {
    TStampLayout layout;
    std::u32string text = StampCodePoints(utf8);
    // A tab or other control in the user's text is a blank on the stamp.
    for (char32_t& p : text)
        if (p < 0x20 || (p >= 0x7F && p < 0xA0)) p = U' ';
    if (text.empty()) return layout;

    TStampFonts& fonts = TStampFonts::Instance();
    const std::lock_guard lock(fonts.Lock);
    const int fallback = fonts.DefaultFace();
    if (fallback < 0) {
        layout.NoFont = true;
        return layout;
    }
    hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
    const std::vector<int> faces = Faces(fonts, unicode, text, fallback, layout.Missing);
    std::vector<TRun> runs = Runs(BidiLevels(text), Scripts(unicode, text), faces);
    ToVisualOrder(runs);

    for (size_t i = 0; i < text.size(); ++i)
        if (!Invisible(text[i]))
            layout.Characters.push_back(
                {text[i], faces[i], FT_Get_Char_Index(fonts.Face(faces[i]), text[i])});

    hb_buffer_t* buffer = hb_buffer_create();
    int64_t pen = 0;  // 26.6
    for (const TRun& run : runs) {
        hb_buffer_clear_contents(buffer);
        // The whole line as context: a letter joins across the run's end
        // only as far as its neighbours allow.
        hb_buffer_add_utf32(buffer, reinterpret_cast<const uint32_t*>(text.data()),
                            static_cast<int>(text.size()), static_cast<unsigned>(run.Start),
                            static_cast<int>(run.Length));
        hb_buffer_set_direction(buffer, run.Level % 2 ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        hb_buffer_set_script(buffer, run.Script);
        hb_buffer_set_language(buffer, ShapingLanguage());
        hb_buffer_set_flags(buffer, HB_BUFFER_FLAG_REMOVE_DEFAULT_IGNORABLES);
        hb_shape(fonts.ShapingFont(run.Face), buffer, nullptr, 0);
        unsigned count = 0;
        const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
        for (unsigned g = 0; g < count; ++g) {
            layout.Glyphs.push_back({run.Face, infos[g].codepoint,
                                     Pixels(pen + positions[g].x_offset),
                                     Pixels(positions[g].y_offset), infos[g].cluster});
            pen += positions[g].x_advance;
        }
    }
    hb_buffer_destroy(buffer);
    layout.Width = Pixels(pen);
    return layout;
}

std::string StampFaceFile(int face) {
    TStampFonts& fonts = TStampFonts::Instance();
    const std::lock_guard lock(fonts.Lock);
    return fonts.FileName(face);
}

std::string StampFontProblem(const TStampLayout& layout) {
    if (layout.NoFont) return "no font found; nothing is drawn (install fonts-dejavu-core)";
    if (layout.Missing.empty()) return {};
    std::string shown;
    constexpr size_t kShown = 6;
    for (size_t i = 0; i < layout.Missing.size() && i < kShown; ++i) {
        char code[16];
        std::snprintf(code, sizeof code, "%sU+%04X", i ? ", " : "",
                      static_cast<unsigned>(layout.Missing[i]));
        shown += code;
    }
    if (layout.Missing.size() > kShown) shown += ", ...";
    return "no installed font has the characters " + shown +
           "; they show as boxes (fonts-noto-core and fonts-noto-cjk have most scripts)";
}
