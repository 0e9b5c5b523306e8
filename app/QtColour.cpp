/*
 * Converts between stored colours and Qt colours. A stored value whose top byte is 0xFF names a
 * desktop colour by the number in its low byte, which is read from the application palette at the
 * moment of the call. Any other value holds red, green and blue in its three low bytes.
 */
#include "QtColour.h"

#include <QApplication>
#include <QPalette>

namespace {
// Desktop colours by their system colour number; the rest fall back to the
// window colour.
QColor SystemColour(int number) {
    const QPalette palette = QApplication::palette();
    switch (number) {
        case 5: return palette.color(QPalette::Base);            // window
        case 8: case 7: case 18: return palette.color(QPalette::WindowText);
        case 12: return palette.color(QPalette::Dark);           // application workspace
        case 13: return palette.color(QPalette::Highlight);
        case 14: return palette.color(QPalette::HighlightedText);
        case 15: case 4: case 30: return palette.color(QPalette::Button);
        case 16: return palette.color(QPalette::Mid);
        case 17: return palette.color(QPalette::PlaceholderText);
        case 20: case 22: return palette.color(QPalette::Light);
        case 21: return palette.color(QPalette::Shadow);
        case 23: return palette.color(QPalette::ToolTipText);
        case 24: return palette.color(QPalette::ToolTipBase);
        default: return palette.color(QPalette::Window);
    }
}
}  // namespace

QColor ToQColor(TColour colour) {
    // Example: 0xFF00000D gives number 13 and the palette's highlight colour, while 0x00FF8000
    // gives red 0x00, green 0x80 and blue 0xFF. The top byte of a plain colour is ignored.
    if ((colour & 0xFF000000u) == 0xFF000000u) return SystemColour(static_cast<int>(colour & 0xFF));
    return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

TColour FromQColor(const QColor& colour) {
    // Alpha is dropped and the top byte stays zero, so a chosen colour is never read back as a
    // desktop colour, even one equal to a palette colour.
    return static_cast<TColour>(colour.red()) | (static_cast<TColour>(colour.green()) << 8) |
           (static_cast<TColour>(colour.blue()) << 16);
}
