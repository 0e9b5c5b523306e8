/*
 * Builds a modal dialog with a non-native font chooser embedded as a child widget, plus a colour
 * button below it, since the chooser has no text colour. The constructor seeds the chooser from
 * the caption settings and keeps a private copy, Style_, whose colour the button edits in place.
 * ChosenStyle merges the chooser's current font into that copy. Choose runs the dialog and returns
 * the merged settings only when OK is pressed.
 */
#include "CaptionFontDialog.h"

#include <QColorDialog>
#include <cstdlib>
#include <limits>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ByteText.h"
#include "CaptionStyle.h"
#include "DialogFrame.h"

namespace {

// The family's own name for the wanted weight and slant ("Book", "Regular",
// "Bold Oblique"...), plain width preferred; without it the dialog falls back
// to the first style it lists, which may be a slanted one.
QString MatchingStyleName(const QString& family, bool bold, bool italic) {
    // Each candidate's distance is measured from this weight.
    const int wanted = bold ? QFont::Bold : QFont::Normal;
    QString best;
    // Starting at the int maximum lets the first style with the right slant win. If no style has
    // that slant, the result stays empty.
    int bestDistance = std::numeric_limits<int>::max();
    for (const QString& style : QFontDatabase::styles(family)) {
        // The size is irrelevant; the font is built only to read its italic, weight and stretch.
        const QFont candidate = QFontDatabase::font(family, style, 10);
        if (candidate.italic() != italic) continue;
        const bool narrow = style.contains(QLatin1String("Condensed")) ||
                            (candidate.stretch() != QFont::AnyStretch &&
                             candidate.stretch() != QFont::Unstretched);
        // The 10000 penalty exceeds any weight gap, so a narrow style wins only when no
        // plain-width one has the slant. For example, wanting Bold (700), "Bold Condensed" scores
        // 10000 and "Semibold" scores 100, so Semibold is chosen.
        const int distance = std::abs(candidate.weight() - wanted) + (narrow ? 10000 : 0);
        // Strict less-than keeps the first of equally close styles, in the database's order.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = style;
        }
    }
    return best;
}

}  // namespace

TCaptionFontDialog::TCaptionFontDialog(const TCaptionSettings& style, QWidget* parent)
    : QDialog(parent), Style_(style) {
    setWindowTitle(QStringLiteral("Font"));
    UseDialogFrame(this);
    // The size is treated as points and is at least 1, so a stored zero or negative size still
    // gives a usable font.
    QFont initial(TextFromBytes(style.FontName));
    initial.setPointSize(std::max(1, style.FontSize));
    initial.setBold(style.FontStyle & fsBold);
    initial.setItalic(style.FontStyle & fsItalic);
    initial.setUnderline(style.FontStyle & fsUnderline);
    initial.setStrikeOut(style.FontStyle & fsStrikeOut);
    // QFontInfo gives the family actually matched, so styles are looked up in a family the
    // database knows even when the stored name was replaced.
    const QString styleName =
        MatchingStyleName(QFontInfo(initial).family(), initial.bold(), initial.italic());
    // When no style has the wanted slant, the font keeps only its bold and italic flags.
    if (!styleName.isEmpty()) initial.setStyleName(styleName);

    FontPicker_ = new QFontDialog(initial, this);
    // Qt::Widget makes the chooser a child laid out inside this dialog rather than its own window.
    // NoButtons leaves OK and Cancel to this dialog.
    FontPicker_->setWindowFlags(Qt::Widget);
    FontPicker_->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);

    ColourButton_ = new QPushButton(this);
    ColourButton_->setFixedWidth(60);
    // A cancelled colour dialog returns an invalid colour, which leaves Style_ unchanged. The
    // button is repainted either way.
    connect(ColourButton_, &QPushButton::clicked, this, [this] {
        const QColor chosen = QColorDialog::getColor(ToQColor(Style_.FontColour), this,
                                                     QStringLiteral("Colour"));
        if (chosen.isValid()) Style_.FontColour = FromQColor(chosen);
        ShowColour();
    });
    // Shows the starting colour before any click.
    ShowColour();

    auto* colourRow = new QHBoxLayout;
    colourRow->addWidget(new QLabel(QStringLiteral("Colour:"), this));
    colourRow->addWidget(ColourButton_);
    colourRow->addStretch();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FontPicker_);
    layout->addLayout(colourRow);
    layout->addWidget(buttons);
}

void TCaptionFontDialog::ShowColour() {
    ColourButton_->setStyleSheet(
        QStringLiteral("background-color: %1").arg(ToQColor(Style_.FontColour).name()));
}

TCaptionSettings TCaptionFontDialog::ChosenStyle() const {
    TCaptionSettings style = Style_;
    // Only the font name, size and style flags are overwritten; the colour and every other field
    // come from Style_.
    SetCaptionFont(style, FontPicker_->currentFont());
    return style;
}

std::optional<TCaptionSettings> TCaptionFontDialog::Choose(const TCaptionSettings& style,
                                                           QWidget* parent) {
    TCaptionFontDialog dialog(style, parent);
    // The dialog lives on the stack, so its result is read before it is destroyed on return.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.ChosenStyle();
}
