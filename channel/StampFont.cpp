#include "StampFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace {
constexpr int kPixelSize = 11;
constexpr char kFileName[] = "DejaVuSans.ttf";
// Where Debian's fonts-dejavu-core puts it; the font folders are searched
// only when it is elsewhere (asking a font database would cost more than a
// whole snapshot).
constexpr char kUsualFile[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::string FontFile() {
    namespace fs = std::filesystem;
    std::error_code error;
    if (fs::is_regular_file(kUsualFile, error)) return kUsualFile;
    std::vector<fs::path> folders = {"/usr/share/fonts", "/usr/local/share/fonts"};
    if (const char* home = std::getenv("HOME")) folders.push_back(fs::path(home) / ".local/share/fonts");
    for (const fs::path& folder : folders) {
        for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied,
                                                 error),
             end;
             !error && it != end; it.increment(error))
            if (it->path().filename() == kFileName) return it->path().string();
        error.clear();
    }
    return {};
}

// Decodes UTF-8; a malformed sequence gives one replacement character per byte.
std::vector<char32_t> CodePoints(std::string_view text) {
    std::vector<char32_t> points;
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

// One FreeType face for the whole program; FreeType faces are not thread-safe,
// so every use holds the lock.
class TStampFace {
public:
    static TStampFace& Instance() {
        static TStampFace face;
        return face;
    }

    std::mutex Lock;

    bool Usable() const { return Face_ != nullptr; }
    int LineHeight() const { return LineHeight_; }
    int Ascent() const { return Ascent_; }
    FT_Face Face() const { return Face_; }

    // Loads and renders the glyph of `point`; false when it has none.
    bool Render(char32_t point) {
        if (!Face_) return false;
        const FT_UInt index = FT_Get_Char_Index(Face_, point);
        return FT_Load_Glyph(Face_, index, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) == 0 &&
               Face_->glyph->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY;
    }

    int Advance(char32_t point) {
        if (!Face_) return 0;
        const FT_UInt index = FT_Get_Char_Index(Face_, point);
        if (FT_Load_Glyph(Face_, index, FT_LOAD_TARGET_LIGHT) != 0) return 0;
        return static_cast<int>((Face_->glyph->advance.x + 32) >> 6);
    }

private:
    TStampFace() {
        if (FT_Init_FreeType(&Library_) != 0) {
            Library_ = nullptr;
            return;
        }
        const std::string file = FontFile();
        if (file.empty() || FT_New_Face(Library_, file.c_str(), 0, &Face_) != 0 ||
            FT_Set_Pixel_Sizes(Face_, 0, kPixelSize) != 0) {
            if (Face_) FT_Done_Face(Face_);
            Face_ = nullptr;
            // Without the font the box keeps its size: the line height of the
            // pixel size, as the face would have about it.
            Ascent_ = kPixelSize;
            LineHeight_ = kPixelSize + 3;
            return;
        }
        const FT_Size_Metrics& metrics = Face_->size->metrics;
        Ascent_ = static_cast<int>((metrics.ascender + 63) >> 6);
        LineHeight_ = Ascent_ + static_cast<int>((-metrics.descender + 63) >> 6);
    }
    ~TStampFace() {
        if (Face_) FT_Done_Face(Face_);
        if (Library_) FT_Done_FreeType(Library_);
    }

    FT_Library Library_ = nullptr;
    FT_Face Face_ = nullptr;
    int Ascent_ = 0;
    int LineHeight_ = 0;
};
}  // namespace

int StampFontLineHeight() {
    TStampFace& face = TStampFace::Instance();
    return face.LineHeight();
}

int StampFontTextWidth(std::string_view text) {
    TStampFace& face = TStampFace::Instance();
    const std::lock_guard lock(face.Lock);
    int width = 0;
    for (const char32_t point : CodePoints(text)) width += face.Advance(point);
    return width;
}

void DrawStampFontText(TFrameBitmap& frame, std::string_view text, int x, int y) {
    TStampFace& face = TStampFace::Instance();
    if (!face.Usable() || frame.IsEmpty() || frame.PixelFormat() != 24) return;
    const std::lock_guard lock(face.Lock);
    const int baseline = y + face.Ascent();
    int penX = x;
    for (const char32_t point : CodePoints(text)) {
        if (penX >= frame.Width()) break;
        if (!face.Render(point)) continue;
        const FT_GlyphSlot glyph = face.Face()->glyph;
        const FT_Bitmap& bitmap = glyph->bitmap;
        const int left = penX + glyph->bitmap_left;
        const int top = baseline - glyph->bitmap_top;
        const int rows = static_cast<int>(bitmap.rows);
        const int columns = static_cast<int>(bitmap.width);
        for (int row = std::max(0, -top); row < rows && top + row < frame.Height(); ++row) {
            const unsigned char* coverage = bitmap.buffer + row * bitmap.pitch;
            uint8_t* pixel = frame.Row(top + row);
            for (int column = std::max(0, -left); column < columns && left + column < frame.Width();
                 ++column) {
                if (coverage[column] == 0) continue;
                // Black over the background by coverage, rounded.
                uint8_t* p = pixel + (left + column) * 3;
                const int keep = 255 - coverage[column];
                for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>((p[k] * keep + 127) / 255);
            }
        }
        penX += static_cast<int>((glyph->advance.x + 32) >> 6);
    }
}
