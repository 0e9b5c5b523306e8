#pragma once

#include <vector>

#include "FrameBitmap.h"

// Octree colour quantisation: the frame's colours are sorted into an octree six
// levels deep (two bits per channel left out), then the rarest branches are
// folded into their parents, deepest level first, until `maxColours` leaves
// remain (the last step merges single leaves, so that the count is met
// exactly). Each leaf's colour is the mean of the pixels it holds. Takes a
// 24-bit frame; returns min(maxColours, colours of the frame at 6 bits per
// channel) entries, none for an empty frame.
std::vector<TPaletteEntry> OctreePalette(const TFrameBitmap& frame, int maxColours);
