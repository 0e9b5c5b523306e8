/*
 * Measures and draws stamp text from laid-out glyphs, rendering each glyph through FreeType once
 * and keeping its coverage in a process-wide cache keyed by face and glyph. StampInkBox and
 * DrawStampLayout both take the fonts' lock before touching that cache or the faces. Both place a
 * bitmap vertically at the ascent minus the glyph's rise and its bitmap top, so the measured box
 * matches the drawn ink.
 */
#include "StampFont.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "StampFonts.h"

namespace {
// A rendered glyph: its coverage and where it sits against its origin.
struct TGlyphBitmap {
    int Left = 0;
    int Top = 0;
    int Columns = 0;
    int Rows = 0;
    std::vector<unsigned char> Coverage;
};

// Glyphs are rendered once: a stamp redraws the same few dozen each time.
// Callers hold the fonts' lock.
const TGlyphBitmap& RenderedGlyph(TStampFonts& fonts, int face, uint32_t glyph) {
    static std::unordered_map<uint64_t, TGlyphBitmap> rendered;
    // The face index goes in the high 32 bits and the glyph id in the low bits, so one glyph id in
    // two faces gets two entries.
    const uint64_t key = (static_cast<uint64_t>(face) << 32) | glyph;
    if (const auto found = rendered.find(key); found != rendered.end()) return found->second;
    // Clearing invalidates every reference returned earlier, so callers finish with one glyph
    // before asking for the next.
    if (rendered.size() > 2048) rendered.clear();  // a text that changes all the time
    // The entry exists before rendering, so a glyph that fails to load stays cached as an empty
    // bitmap and is not retried.
    TGlyphBitmap& bitmap = rendered[key];
    FT_Face ft = fonts.Face(face);
    if (FT_Load_Glyph(ft, glyph, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0 ||
        ft->glyph->bitmap.pixel_mode != FT_PIXEL_MODE_GRAY)
        return bitmap;
    const FT_Bitmap& source = ft->glyph->bitmap;
    bitmap.Left = ft->glyph->bitmap_left;
    bitmap.Top = ft->glyph->bitmap_top;
    bitmap.Columns = static_cast<int>(source.width);
    bitmap.Rows = static_cast<int>(source.rows);
    bitmap.Coverage.resize(static_cast<size_t>(bitmap.Columns) * bitmap.Rows);
    // Rows are copied one at a time because FreeType's pitch need not equal the width.
    for (int row = 0; row < bitmap.Rows; ++row)
        std::copy_n(source.buffer + row * source.pitch, bitmap.Columns,
                    bitmap.Coverage.begin() + row * bitmap.Columns);
    return bitmap;
}
}  // namespace

int StampFontLineHeight() { return TStampFonts::Instance().LineHeight(); }

int StampFontTextWidth(std::string_view text) { return LayOutStampText(text).Width; }

void DrawStampFontText(TFrameBitmap& frame, std::string_view text, int x, int y) {
    DrawStampLayout(frame, LayOutStampText(text), x, y);
}

TStampBox StampInkBox(const TStampLayout& layout) {
    // Starts from the advance and line height, e.g. width 40 and line height 14 give {0, 0, 40,
    // 14}, then grows to take in ink outside it.
    TStampBox box{0, 0, layout.Width, StampFontLineHeight()};
    if (layout.Glyphs.empty()) return box;
    TStampFonts& fonts = TStampFonts::Instance();
    const std::lock_guard lock(fonts.Lock);
    for (const TStampGlyph& glyph : layout.Glyphs) {
        const TGlyphBitmap& bitmap = RenderedGlyph(fonts, glyph.Face, glyph.Glyph);
        // Empty glyphs such as spaces add no ink.
        if (bitmap.Columns == 0 || bitmap.Rows == 0) continue;
        const int left = glyph.X + bitmap.Left;
        const int top = fonts.Ascent() - glyph.Rise - bitmap.Top;
        box.Left = std::min(box.Left, left);
        box.Top = std::min(box.Top, top);
        box.Right = std::max(box.Right, left + bitmap.Columns);
        box.Bottom = std::max(box.Bottom, top + bitmap.Rows);
    }
    return box;
}

void DrawStampLayout(TFrameBitmap& frame, const TStampLayout& layout, int x, int y) {
    // Frames that are not 24-bit are left unchanged.
    if (layout.Glyphs.empty() || frame.IsEmpty() || frame.PixelFormat() != 24) return;
    TStampFonts& fonts = TStampFonts::Instance();
    const std::lock_guard lock(fonts.Lock);
    const int baseline = y + fonts.Ascent();
    for (const TStampGlyph& glyph : layout.Glyphs) {
        const TGlyphBitmap& bitmap = RenderedGlyph(fonts, glyph.Face, glyph.Glyph);
        const int left = x + glyph.X + bitmap.Left;
        const int top = baseline - glyph.Rise - bitmap.Top;
        // Rows and columns start past any part above or left of the frame and stop at its bottom
        // and right edges, e.g. a top of -2 skips two rows.
        for (int row = std::max(0, -top); row < bitmap.Rows && top + row < frame.Height(); ++row) {
            const unsigned char* coverage = bitmap.Coverage.data() + row * bitmap.Columns;
            uint8_t* pixel = frame.Row(top + row);
            for (int column = std::max(0, -left);
                 column < bitmap.Columns && left + column < frame.Width(); ++column) {
                if (coverage[column] == 0) continue;
                // Black over the background by coverage, rounded.
                uint8_t* p = pixel + (left + column) * 3;
                // Each channel is scaled by the uncovered share: coverage 255 gives black, and
                // coverage 128 turns 200 into (200*127+127)/255 = 100.
                const int keep = 255 - coverage[column];
                for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>((p[k] * keep + 127) / 255);
            }
        }
    }
}
