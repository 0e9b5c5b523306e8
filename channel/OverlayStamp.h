#pragma once

#include <string>

#include "CameraChannel.h"
#include "DateTimeFormat.h"

// The stamp text of a snapshot: the date and time with two blanks on each
// side (one after the empty-format form) and the user's text and a blank.
std::string ComposeStamp(const TCameraChannel& channel, const TLocalTime& now,
                         const TDateTimeLocale& locale);

// True when the channel draws a stamp (even an empty one).
inline bool StampWanted(const TCameraChannel& channel) {
    return channel.StampDateTime || channel.StampText;
}

// Draws `text` in one line, black on an opaque white box, with its top-left
// corner at (x, y); whatever falls outside the frame is cut off. Returns why
// some characters show as boxes (no installed font has them), or nothing.
std::string DrawStamp(TFrameBitmap& frame, const std::string& text, int x, int y);

// Height of the stamp's line in pixels (at most 16).
int StampLineHeight();

// The text of the label under the live preview: the formatted time, a blank
// and the user's text, without the stamp's margins.
std::string PreviewLabelText(const TCameraChannel& channel, const TLocalTime& now,
                             const TDateTimeLocale& locale);
