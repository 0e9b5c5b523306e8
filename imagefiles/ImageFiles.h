#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "AtomicFile.h"
#include "FrameBitmap.h"
#include "ImageWriteError.h"
#include "PictureLoadResult.h"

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

// The entries of the settings lists, in the order of the settings' numbers.
inline constexpr const char* kGifReductionEntries[] = {"Netscape 216 colours", "Optimal", "Windows Optimal",
                                                       "Windows 256 colours"};
inline constexpr const char* kGifDitherEntries[] = {"Nearest", "FloydSteinberg", "Stucki", "Sierra",
                                                    "JaJuNi",  "SteveArche",     "Burkes"};
inline constexpr const char* kBmpPixelFormatEntries[] = {"4 bit", "8 bit", "15 bit", "16 bit", "24 bit", "32 bit"};

// Take the chosen list entries as the GIF method and dither mode, or the BMP
// depth, in force. An index of -1 (nothing chosen) or outside the list keeps
// what is in force.
void SetGIFMode(TImageWriteSettings& inForce, int reduceIndex, int ditherIndex);
void SetBMPColour(TImageWriteSettings& inForce, int pixelFormatIndex);

// Writes the frame in the given format through a temporary file in the same
// folder renamed over `path`, so readers never see a partial file and a
// failure leaves the old file as it was. Returns the file's length in bytes;
// `method` says whether the file had to be rewritten in place instead,
// `notes` what of the old file could not be kept (AtomicFile.h).
// Throws TImageWriteError.
uint64_t WriteImageFile(const std::string& path, const TFrameBitmap& frame, TImageFormat format,
                        const TImageWriteSettings& settings, TWriteMethod* method = nullptr,
                        TReplaceNotes* notes = nullptr);

// The frame brought to the depth of a BMP pixel format entry (0 "4 bit" with
// the 16 standard colours, 1 "8 bit" with the halftone palette, 2 "15 bit",
// 3 "16 bit", 4 "24 bit", 5 "32 bit").
TFrameBitmap ConvertToBmpPixelFormat(const TFrameBitmap& frame, int bmpPixelFormat);

// The bytes WriteImageFile writes: for BMP and WMF the frame is first brought
// to the BmpPixelFormat depth (unless it already has it). Throws
// TImageWriteError.
std::vector<uint8_t> EncodeImage(const TFrameBitmap& frame, TImageFormat format,
                                 const TImageWriteSettings& settings);

// Writes the picture, at its own depth, as a placeable Windows Metafile that
// draws it unscaled at (0, 0), through a temporary file like WriteImageFile.
// Returns the file's length. Throws TImageWriteError.
uint64_t ConvertBMP2WMF(const TFrameBitmap& picture, const std::string& path);

// "N bytes." for a written file's length.
std::string FileSizeReport(uint64_t length);

// Reader chosen by extension in any letter case: gif, jpg, jpeg, png, bmp, ico, wmf, emf.
// Every reader takes regular files only. With `fileBytes` given, a picture
// that loads also hands over the bytes it was read from.
TPictureLoadResult LoadPictureAnyCase(const std::string& path,
                                      std::vector<uint8_t>* fileBytes = nullptr);
// The bytes of a picture file as the readers take them: a regular file
// within the largest picture's size. False with `error` set otherwise.
bool ReadPictureFile(const std::string& path, std::vector<uint8_t>& data, std::string& error);
// Reader chosen by exact lower-case extension: .bmp, .wmf, .jpg, .gif, .png.
TPictureLoadResult LoadPictureExactExtension(const std::string& path);

// Loads a Windows Metafile into `picture`, which takes the metafile's size in
// pixels with its bitmaps drawn on white. On failure returns false, leaves
// `picture` as it was and puts the reason in `error` when one is given.
bool ConvertWMF2BMP(const std::string& path, TFrameBitmap& picture, std::string* error = nullptr);
