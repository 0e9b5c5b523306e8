/*
 * Builds a placeholder frame, its size clamped to 64–8192 by 48–8192, filled with byte 48 and
 * stamped with "Camera lost" and, one stamp line plus four pixels lower, the public reason.
 */
#include "LostFrame.h"

#include <algorithm>

#include "OverlayStamp.h"
#include "StatusJson.h"

TFrameBitmap LostFrame(int width, int height, const std::string& reason) {
    TFrameBitmap frame(std::clamp(width, 64, 8192), std::clamp(height, 48, 8192));
    std::fill(frame.Bits(), frame.Bits() + frame.ByteCount(), static_cast<uint8_t>(48));
    const int line = StampLineHeight() + 4;
    DrawStamp(frame, " Camera lost ", 8, 8);
    if (!reason.empty()) DrawStamp(frame, " " + PublicReason(reason) + " ", 8, 8 + line);
    return frame;
}
