#pragma once

#include <QColor>
#include <QImage>

#include "FrameBitmap.h"
#include "GeneralSettings.h"

// A stored colour as the desktop shows it (0xFF000000 + n through the
// desktop's palette), and a chosen colour as it is stored (red in the low byte).
QColor ToQColor(TColour colour);
TColour FromQColor(const QColor& colour);

// A picture of any depth as a QImage (a copy), for painting on screen.
QImage FrameToImage(const TFrameBitmap& picture);
