/*
 * Builds a channel's stamp text and paints it onto a frame. Both text builders turn the channel's
 * byte strings into UTF-8 and format the time through FormatDateTime. DrawStamp lays the text out
 * once, whitens its ink box and draws the glyphs over that box.
 */
#include "OverlayStamp.h"

#include <algorithm>

#include "ByteText.h"
#include "StampFont.h"

std::string ComposeStamp(const TCameraChannel& c, const TLocalTime& now,
                         const TDateTimeLocale& locale) {
    std::string text;
    if (c.StampDateTime) {
        const std::string when = FormatDateTime(Utf8OfBytes(c.DateTimeFormat), now, locale);
        // The date part has two blanks before it, and two after it, or one after it when the
        // format is empty.
        text = "  " + when + (c.DateTimeFormat.empty() ? " " : "  ");
    }
    if (c.StampText && !c.OverlayText.empty()) text += Utf8OfBytes(c.OverlayText) + " ";
    return text;
}

int StampLineHeight() { return StampFontLineHeight(); }

std::string DrawStamp(TFrameBitmap& frame, const std::string& text, int x, int y) {
    EnsureFrame24Bit(frame);
    if (frame.IsEmpty()) return {};
    const TStampLayout layout = LayOutStampText(text);
    // The opaque white box under the whole line and all of its glyphs, cut
    // to the frame.
    const TStampBox box = StampInkBox(layout);
    // Box edges are offsets from (x, y). A box wholly outside the frame leaves left at or past
    // right, or an empty row range, so nothing is whitened.
    const int left = std::max(0, x + box.Left);
    const int right = std::min(frame.Width(), x + box.Right);
    const int bottom = std::min(frame.Height(), y + box.Bottom);
    for (int row = std::max(0, y + box.Top); row < bottom && left < right; ++row)
        std::fill(frame.Row(row) + left * 3, frame.Row(row) + right * 3, uint8_t{255});
    // The glyphs are drawn after the fill, so the white cannot cover them.
    DrawStampLayout(frame, layout, x, y);
    return StampFontProblem(layout);
}

std::string PreviewLabelText(const TCameraChannel& c, const TLocalTime& now,
                             const TDateTimeLocale& locale) {
    return FormatDateTime(Utf8OfBytes(c.DateTimeFormat), now, locale) + " " +
           Utf8OfBytes(c.OverlayText);
}
