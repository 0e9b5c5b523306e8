/*
 * Converts between stored caption settings and a QFont, measures one caption line, and paints it
 * into a picture's pixel buffer. On-screen widgets and DrawCaptionText all go through CaptionFont
 * and CaptionTextSize, so the box measured on screen is the box painted into the picture.
 */
#include "CaptionStyle.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <cmath>

#include "ByteText.h"

QFont CaptionFont(const TCaptionSettings& style) {
    QFont font(TextFromBytes(style.FontName));
    font.setStyleHint(QFont::SansSerif);
    // Points become pixels at a fixed 96 per inch regardless of screen DPI, with a minimum of 1
    // px. For example, 12 pt gives 16 px, and 10 pt gives 13.33, rounded to 13 px.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(style.FontSize * 96.0 / 72.0))));
    font.setBold(style.FontStyle & fsBold);
    font.setItalic(style.FontStyle & fsItalic);
    font.setUnderline(style.FontStyle & fsUnderline);
    font.setStrikeOut(style.FontStyle & fsStrikeOut);
    return font;
}

void SetCaptionFont(TCaptionSettings& style, const QFont& font) {
    style.FontName = BytesFromText(font.family(), style.FontName);
    // A point-sized font keeps its point size, and a pixel-sized one is converted back at 96 per
    // inch (16 px gives 12 pt). With neither, FontSize is left as it was.
    if (font.pointSize() > 0)
        style.FontSize = font.pointSize();
    else if (font.pixelSize() > 0)
        style.FontSize = static_cast<int>(std::lround(font.pixelSize() * 72.0 / 96.0));
    // The whole field is replaced, so any other bits previously in FontStyle are cleared.
    style.FontStyle = (font.bold() ? fsBold : 0) | (font.italic() ? fsItalic : 0) |
                      (font.underline() ? fsUnderline : 0) | (font.strikeOut() ? fsStrikeOut : 0);
}

QSize CaptionTextSize(const std::string& text, const TCaptionSettings& style) {
    const QFontMetrics metrics(CaptionFont(style));
    return {metrics.horizontalAdvance(QString::fromStdString(text)), metrics.height()};
}

void DrawCaptionText(TFrameBitmap& picture, const std::string& text, const TCaptionSettings& style,
                     int x, int y) {
    EnsureFrame24Bit(picture);
    if (picture.IsEmpty() || text.empty()) return;
    // The QImage wraps the picture's own bytes without copying, so painting changes the picture
    // directly. BGR888 relies on the 24-bit layout ensured above.
    QImage image(picture.Bits(), picture.Width(), picture.Height(), picture.Stride(),
                 QImage::Format_BGR888);
    QPainter painter(&image);
    const QSize size = CaptionTextSize(text, style);
    const QRect box(QPoint(x, y), size);
    if (!style.Transparent) painter.fillRect(box, ToQColor(style.BackColour));
    painter.setFont(CaptionFont(style));
    painter.setPen(ToQColor(style.FontColour));
    painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     QString::fromStdString(text));
}
