#include "StampFonts.h"

#include <hb-ft.h>

#include <QLocale>
#include <cstdlib>
#include <filesystem>

namespace {
constexpr int kPixelSize = 11;
constexpr char kFamily[] = "DejaVu Sans";
constexpr char kFileName[] = "DejaVuSans.ttf";
// Where Debian's fonts-dejavu-core puts it; the font folders are searched
// only when it is elsewhere, so a stamp in Latin script needs no font
// database at all.
constexpr char kUsualFile[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::string OwnFontFile() {
    namespace fs = std::filesystem;
    std::error_code error;
    if (fs::is_regular_file(kUsualFile, error)) return kUsualFile;
    std::vector<fs::path> folders = {"/usr/share/fonts", "/usr/local/share/fonts"};
    if (const char* home = std::getenv("HOME"))
        folders.push_back(fs::path(home) / ".local/share/fonts");
    for (const fs::path& folder : folders) {
        for (fs::recursive_directory_iterator
                 it(folder, fs::directory_options::skip_permission_denied, error),
             end;
             !error && it != end; it.increment(error))
            if (it->path().filename() == kFileName) return it->path().string();
        error.clear();
    }
    return {};
}

}  // namespace

std::string StampLanguage() {
    const QLocale system = QLocale::system();
    if (system.language() == QLocale::C) return "en";
    return system.name().toLower().replace(QLatin1Char('_'), QLatin1Char('-')).toStdString();
}

TStampFonts::TFace::~TFace() {
    if (Shaping) hb_font_destroy(Shaping);
    if (Face) FT_Done_Face(Face);
}

TStampFonts& TStampFonts::Instance() {
    static TStampFonts fonts;
    return fonts;
}

TStampFonts::TStampFonts() {
    if (FT_Init_FreeType(&Library_) != 0) {
        Library_ = nullptr;
        FallbacksLoaded_ = true;  // nothing could open them
    }
    if (const std::string own = OwnFontFile(); !own.empty()) Candidates_.push_back({own, 0});
    // Without its own font the stamp draws in the first fallback, at the
    // same pixel size.
    if (DefaultFace() < 0) LoadFallbacks();
    if (const int face = DefaultFace(); face >= 0) {
        const FT_Size_Metrics& metrics = Face(face)->size->metrics;
        Ascent_ = static_cast<int>((metrics.ascender + 63) >> 6);
        LineHeight_ = Ascent_ + static_cast<int>((-metrics.descender + 63) >> 6);
    } else {
        // Without any font the box keeps its size: the line height of the
        // pixel size, as the face would have about it.
        Ascent_ = kPixelSize;
        LineHeight_ = kPixelSize + 3;
    }
}

TStampFonts::~TStampFonts() {
    Candidates_.clear();  // before the library that holds the faces
    if (Fallbacks_) FcFontSetDestroy(Fallbacks_);
    if (Config_) FcConfigDestroy(Config_);
    if (Library_) FT_Done_FreeType(Library_);
}

std::unique_ptr<TStampFonts::TFace> TStampFonts::Open(const std::string& file, int index) {
    if (!Library_) return nullptr;
    auto face = std::make_unique<TFace>();
    face->File = file;
    face->Index = index;
    if (FT_New_Face(Library_, file.c_str(), index, &face->Face) != 0) {
        face->Face = nullptr;
        return nullptr;
    }
    // Colour emoji and other bitmap-only fonts have no 11-pixel size.
    if (!FT_IS_SCALABLE(face->Face) || FT_Set_Pixel_Sizes(face->Face, 0, kPixelSize) != 0)
        return nullptr;
    face->Shaping = hb_ft_font_create_referenced(face->Face);
    // Shaping measures the glyphs as they are drawn.
    hb_ft_font_set_load_flags(face->Shaping, FT_LOAD_TARGET_LIGHT);
    return face;
}

TStampFonts::TFace* TStampFonts::FaceAt(int face) {
    TCandidate& candidate = Candidates_[face];
    if (!candidate.Opened && !candidate.Failed) {
        candidate.Opened = Open(candidate.File, candidate.Index);
        candidate.Failed = !candidate.Opened;
    }
    return candidate.Opened.get();
}

int TStampFonts::DefaultFace() {
    for (int face = 0; face < static_cast<int>(Candidates_.size()); ++face)
        if (FaceAt(face)) return face;
    return -1;
}

void TStampFonts::LoadFallbacks() {
    FallbacksLoaded_ = true;
    // A configuration of its own: whatever the window's toolkit does to the
    // current one leaves the stamp as fotello-snap draws it.
    Config_ = FcInitLoadConfigAndFonts();
    if (!Config_) return;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(kFamily));
    if (!pattern) return;
    const std::string language = StampLanguage();
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(language.c_str()));
    FcConfigSubstitute(Config_, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // Trimmed: only the fonts that add characters to those before them.
    Fallbacks_ = FcFontSort(Config_, pattern, FcTrue, nullptr, &result);
    FcPatternDestroy(pattern);
    if (!Fallbacks_) return;
    const std::string own = Candidates_.empty() ? std::string() : Candidates_.front().File;
    for (int i = 0; i < Fallbacks_->nfont; ++i) {
        const FcPattern* font = Fallbacks_->fonts[i];
        FcChar8* file = nullptr;
        int index = 0;
        FcCharSet* characters = nullptr;
        if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch ||
            FcPatternGetCharSet(font, FC_CHARSET, 0, &characters) != FcResultMatch)
            continue;
        FcPatternGetInteger(font, FC_INDEX, 0, &index);
        const std::string path = reinterpret_cast<const char*>(file);
        if (path == own && index == 0) continue;
        TCandidate candidate{path, index};
        candidate.Characters = characters;
        Candidates_.push_back(std::move(candidate));
    }
}

bool TStampFonts::MayCover(TCandidate& candidate, char32_t point) {
    return !candidate.Characters || FcCharSetHasChar(candidate.Characters, point);
}

bool TStampFonts::Covers(int face, char32_t point) {
    if (face < 0 || !MayCover(Candidates_[face], point)) return false;
    const TFace* opened = FaceAt(face);
    return opened && FT_Get_Char_Index(opened->Face, point) != 0;
}

int TStampFonts::FaceFor(char32_t point) {
    if (const auto known = FaceOfPoint_.find(point); known != FaceOfPoint_.end())
        return known->second;
    const auto firstCovering = [&](int from) {
        for (int face = from; face < static_cast<int>(Candidates_.size()); ++face)
            if (Covers(face, point)) return face;
        return -1;
    };
    int found = firstCovering(0);
    if (found < 0 && !FallbacksLoaded_) {
        const int searched = static_cast<int>(Candidates_.size());
        LoadFallbacks();
        found = firstCovering(searched);
    }
    // Bounded: a stamp holds few distinct characters, yet its text may change.
    if (FaceOfPoint_.size() > 4096) FaceOfPoint_.clear();
    FaceOfPoint_.emplace(point, found);
    return found;
}
