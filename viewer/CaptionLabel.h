#pragma once

#include <QWidget>
#include <string>

#include "GeneralSettings.h"

// The movable caption over the picture: one line in the caption font, on a
// box of the background colour unless transparent. The pointer passes
// through it to the picture below.
class TCaptionLabel : public QWidget {
    Q_OBJECT
public:
    explicit TCaptionLabel(QWidget* parent = nullptr);

    // Shows the text with its top-left corner at (left, top), sized to it.
    void ShowCaption(const std::string& text, const TCaptionSettings& style, bool transparent,
                     int left, int top);
    const QString& Text() const { return Text_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString Text_;
    TCaptionSettings Style_;
    bool Transparent_ = true;
};
