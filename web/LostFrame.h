#pragma once

#include <string>

#include "FrameBitmap.h"

// The frame a stream shows while its camera is lost and no alternative
// picture stands in: dark, with "Camera lost" and the reason (local folders
// left out) on it.
TFrameBitmap LostFrame(int width, int height, const std::string& reason);
