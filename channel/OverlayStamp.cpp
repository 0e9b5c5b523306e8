#include "OverlayStamp.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

namespace {
// A small sans-serif face whose line fits in the 16 pixels below the default
// stamp position.
const QFont& StampFont() {
    static const QFont font = [] {
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setStyleHint(QFont::SansSerif);
        f.setPixelSize(11);
        return f;
    }();
    return font;
}
}  // namespace

std::string ComposeStamp(const TCameraChannel& c, const TLocalTime& now,
                         const TDateTimeLocale& locale) {
    std::string text;
    if (c.StampDateTime) {
        const std::string when = FormatDateTime(c.DateTimeFormat, now, locale);
        text = "  " + when + (c.DateTimeFormat.empty() ? " " : "  ");
    }
    if (c.StampText && !c.OverlayText.empty()) text += c.OverlayText + " ";
    return text;
}

int StampLineHeight() { return QFontMetrics(StampFont()).height(); }

void DrawStamp(TFrameBitmap& frame, const std::string& text, int x, int y) {
    EnsureFrame24Bit(frame);
    if (frame.IsEmpty()) return;
    QImage image(frame.Bits(), frame.Width(), frame.Height(), frame.Stride(),
                 QImage::Format_BGR888);
    QPainter painter(&image);
    painter.setFont(StampFont());
    const QString line = QString::fromStdString(text);
    const QFontMetrics metrics(StampFont());
    const QRect box(x, y, metrics.horizontalAdvance(line), metrics.height());
    painter.fillRect(box, Qt::white);
    painter.setPen(Qt::black);
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
}

std::string PreviewLabelText(const TCameraChannel& c, const TLocalTime& now,
                             const TDateTimeLocale& locale) {
    return FormatDateTime(c.DateTimeFormat, now, locale) + " " + c.OverlayText;
}
