#pragma once

#include <QDialog>
#include <optional>

#include "GeneralSettings.h"

class QFontDialog;
class QPushButton;

// The caption's font dialog: family, size and style, and the text colour,
// which the platform's own font dialog does not offer.
class TCaptionFontDialog : public QDialog {
    Q_OBJECT
public:
    TCaptionFontDialog(const TCaptionSettings& style, QWidget* parent = nullptr);

    // The style with the chosen font and colour; nothing when cancelled.
    static std::optional<TCaptionSettings> Choose(const TCaptionSettings& style, QWidget* parent);

    TCaptionSettings ChosenStyle() const;

private:
    void ShowColour();

    TCaptionSettings Style_;
    QFontDialog* FontPicker_ = nullptr;
    QPushButton* ColourButton_ = nullptr;
};
