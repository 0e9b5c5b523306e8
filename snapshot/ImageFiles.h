#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "FrameBitmap.h"

// Output formats, chosen by the file name's extension compared exactly with
// the lower-case forms; anything else selects no format.
enum class TImageFormat { None, Jpeg, Gif, Png, Bmp, Wmf };

// The tail of the file name from its last dot ("" when the name has none).
std::string FileExtension(const std::string& path);
TImageFormat OutputFormatForFile(const std::string& path);

// The encoder settings that the General tab and the quality slider hold.
struct TImageWriteSettings {
    int Quality = 60;         // JPEG, 1..100
    int GifReduction = 1;     // 0 Netscape 216, 1 Optimal, 2 Windows Optimal, 3 Windows 256
    int GifDither = 0;        // 0 Nearest .. 6 Burkes
    int BmpPixelFormat = 4;   // 0 "4 bit" .. 5 "32 bit", for BMP and WMF
};

// A picture that could not be written; what() holds the reason.
class TImageWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes the frame in the given format through a temporary file in the same
// folder renamed over `path`, so readers never see a partial file and a
// failure leaves the old file as it was. Returns the file's length in bytes.
// Throws TImageWriteError.
uint64_t WriteImageFile(const std::string& path, const TFrameBitmap& frame, TImageFormat format,
                        const TImageWriteSettings& settings);

// The frame brought to the depth of a BMP pixel format entry (0 "4 bit" with
// the 16 standard colours, 1 "8 bit" with the halftone palette, 2 "15 bit",
// 3 "16 bit", 4 "24 bit", 5 "32 bit").
TFrameBitmap ConvertToBmpPixelFormat(const TFrameBitmap& frame, int bmpPixelFormat);

// "N bytes." for a written file's length.
std::string FileSizeReport(uint64_t length);

// Result of reading a picture file into a 24-bit frame.
struct TPictureLoadResult {
    bool Ok = false;
    TFrameBitmap Picture;
    std::string Error;  // why it failed, for a message
};

// Reader chosen by extension in any letter case: gif, jpg, jpeg, png, bmp, ico, wmf, emf.
TPictureLoadResult LoadPictureAnyCase(const std::string& path);
// Reader chosen by exact lower-case extension: .bmp, .wmf, .jpg, .gif, .png.
TPictureLoadResult LoadPictureExactExtension(const std::string& path);
