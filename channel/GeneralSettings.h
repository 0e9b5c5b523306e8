#pragma once

#include <cstdint>
#include <string>

#include "MqttSettings.h"
#include "WebSettings.h"
#include "RangedInt.h"

// A colour as the settings file stores it: red in bits 0-7, green 8-15,
// blue 16-23; 0xFF000000 + n is the desktop's system colour number n.
using TColour = uint32_t;

constexpr TColour clBlack = 0x000000;
constexpr TColour clWhite = 0xFFFFFF;
constexpr TColour clAppWorkSpace = 0xFF00000C;

enum TFontStyle : int { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

// The caption editor's style.
struct TCaptionSettings {
    TColour FontColour = clBlack;
    std::string FontName = "MS Sans Serif";
    int FontSize = 10;
    int FontStyle = 0;  // sum of TFontStyle flags
    bool Transparent = true;
    TColour BackColour = clWhite;
    bool UseImage = false;
};

// Settings shared by both cameras.
struct TGeneralSettings {
    bool MinimizeToTray = false;
    bool SuppressTrayHint = false;
    bool SuppressHints = false;
    bool PromptBeforeClosing = true;
    bool LargeFont = false;
    bool FastUpdate = false;
    TRangedInt<10, 10000> FramePeriod = 100;
    bool ShowCapturedImage = true;
    TRangedInt<0, 3> GifReduction = 1;
    TRangedInt<0, 6> GifDither = 0;
    TRangedInt<0, 5> BmpPixelFormat = 4;
    TRangedInt<0, 100> Hysteresis = 10;
    std::string ArchiveFolder;
    std::string LastArchive;
    bool PromptDelete = true;
    // The archive's storage budget; each limit has its own switch, off by default.
    bool KeepDaysOn = false;
    TRangedInt<1, 36500> KeepDays = 30;
    bool KeepMegabytesOn = false;
    TRangedInt<1, 10000000> KeepMegabytes = 1000;
    TColour BorderColour = clAppWorkSpace;
    TRangedInt<1, 2> CameraCount = 1;
    TCaptionSettings Caption;
    TMqttSettings Mqtt;
    TWebSettings Web;

    // Window widths follow the desktop's font size: 120 dpi or 92.
    int FontDpi() const { return LargeFont ? 120 : 92; }
};
