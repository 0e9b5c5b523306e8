#pragma once

#include <QColor>
#include <QFont>
#include <QSize>
#include <string>

#include "FrameBitmap.h"
#include "GeneralSettings.h"
#include "QtConversions.h"

// The caption's font: name, size in points (drawn at 96 dots per inch, so
// the caption on screen and the text fixed into the picture match), style.
QFont CaptionFont(const TCaptionSettings& style);
// Takes name, size and style of a chosen font into the caption style.
void SetCaptionFont(TCaptionSettings& style, const QFont& font);

// Size of one line of text in the caption font; an empty text is 0 wide and
// one line high.
QSize CaptionTextSize(const std::string& text, const TCaptionSettings& style);

// Draws one line of text with its top-left corner at (x, y): only the glyphs
// when the style is transparent, otherwise on a box of BackColour. The
// picture becomes 24-bit if it was not.
void DrawCaptionText(TFrameBitmap& picture, const std::string& text, const TCaptionSettings& style,
                     int x, int y);
