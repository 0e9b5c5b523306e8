#pragma once

#include <QImage>
#include <QWidget>

#include "GeneralSettings.h"

// The editor's sample area: the strip cut from the picture (when "Use
// image" is on) and over it the sample text in the chosen font and colours.
class TCaptionSample : public QWidget {
    Q_OBJECT
public:
    explicit TCaptionSample(QWidget* parent = nullptr);

    void ShowSample(const TCaptionSettings& style, bool transparent, const QImage& strip,
                    bool stripShown);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TCaptionSettings Style_;
    bool Transparent_ = true;
    QImage Strip_;
    bool StripShown_ = false;
};
