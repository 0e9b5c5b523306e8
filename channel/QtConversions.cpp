/*
 * Converts between the stored colour form and Qt colours, and turns frames into QImages for
 * painting. A stored colour whose top byte is 0xFF names a desktop palette entry by its low byte;
 * any other colour keeps red, green and blue in its low three bytes. A frame is brought to 24
 * bits, its bytes are wrapped as BGR, and the result is copied.
 */
#include "QtConversions.h"

#include <QGuiApplication>
#include <QPalette>

namespace {
constexpr TColour kSystemColour = 0xFF000000;

// Desktop colours by their number, as this desktop's palette has them; the
// rest fall back to the window colour.
QColor SystemColour(unsigned number) {
    const QPalette palette = QGuiApplication::palette();
    switch (number) {
        case 5: return palette.color(QPalette::Base);  // window
        case 7: case 8: return palette.color(QPalette::Text);  // menu and window text
        case 12: return palette.color(QPalette::Dark);  // application workspace
        case 13: return palette.color(QPalette::Highlight);
        case 14: return palette.color(QPalette::HighlightedText);
        case 4: case 15: case 30: return palette.color(QPalette::Button);  // menu, button face
        case 16: return palette.color(QPalette::Mid);
        case 18: return palette.color(QPalette::ButtonText);
        case 20: case 22: return palette.color(QPalette::Light);
        case 21: return palette.color(QPalette::Shadow);
        case 23: return palette.color(QPalette::ToolTipText);
        case 24: return palette.color(QPalette::ToolTipBase);
        default: return palette.color(QPalette::Window);
    }
}
}  // namespace

QColor ToQColor(TColour colour) {
    // Only a top byte of exactly 0xFF selects the palette, e.g. 0xFF00000D gives number 13,
    // Highlight; other top bytes are ignored.
    if ((colour & 0xFF000000) == kSystemColour) return SystemColour(colour & 0xFF);
    return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

TColour FromQColor(const QColor& colour) {
    // Alpha is dropped, so the top byte is zero and the result never reads as a desktop colour.
    return static_cast<TColour>(colour.red()) | static_cast<TColour>(colour.green()) << 8 |
           static_cast<TColour>(colour.blue()) << 16;
}

QImage FrameToImage(const TFrameBitmap& picture) {
    if (picture.IsEmpty()) return {};
    const TFrameBitmap rgb = ConvertTo24Bit(picture);
    // copy() is needed because the wrapped QImage only borrows rgb's bytes, which go away when rgb
    // does.
    return QImage(rgb.Bits(), rgb.Width(), rgb.Height(), rgb.Stride(), QImage::Format_BGR888).copy();
}
