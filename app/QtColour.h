#pragma once

#include <QColor>

#include "GeneralSettings.h"

// A stored colour as the desktop shows it (system colours through the palette).
QColor ToQColor(TColour colour);
// A chosen colour as it is stored: red in the low byte.
TColour FromQColor(const QColor& colour);
