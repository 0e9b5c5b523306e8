/*
 * Chooses a picture's encoder or decoder by file name and links it to the file system. Writing
 * runs EncodeImage, which maps the integer settings to encoder options, then WriteEncoded, which
 * hands the bytes to ReplaceFileAtomically. Encoder failures are renamed with the path by
 * RethrowNamed, and system errors from the write become TImageWriteError. Reading runs
 * ReadWholeFile, which opens regular files only and refuses oversized ones, then LoadWith, which
 * runs the chosen decoder on the bytes and puts the path in front of a decoder's error.
 */
#include "ImageFiles.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "AtomicFile.h"
#include "BmpReader.h"
#include "FileErrors.h"
#include "BmpWriter.h"
#include "GifReader.h"
#include "GifWriter.h"
#include "IcoReader.h"
#include "JpegReader.h"
#include "JpegWriter.h"
#include "MetafileReader.h"
#include "PictureLimits.h"
#include "PngReader.h"
#include "PngWriter.h"
#include "RegularFile.h"
#include "WmfWriter.h"

// Each index is checked against its own list, so a valid reduction with a dither of -1 still takes
// the reduction and keeps the dither.
void SetGIFMode(TImageWriteSettings& inForce, int reduceIndex, int ditherIndex) {
    if (reduceIndex >= 0 && reduceIndex < static_cast<int>(std::size(kGifReductionEntries)))
        inForce.GifReduction = reduceIndex;
    if (ditherIndex >= 0 && ditherIndex < static_cast<int>(std::size(kGifDitherEntries)))
        inForce.GifDither = ditherIndex;
}

void SetBMPColour(TImageWriteSettings& inForce, int pixelFormatIndex) {
    if (pixelFormatIndex >= 0 && pixelFormatIndex < static_cast<int>(std::size(kBmpPixelFormatEntries)))
        inForce.BmpPixelFormat = pixelFormatIndex;
}

namespace {
// A depth setting outside the list (a hand-edited settings file) writes 24 bits.
TFrameBitmap AtSettingDepth(const TFrameBitmap& frame, int bmpPixelFormat) {
    const int bits = BmpBitsForSetting(bmpPixelFormat);
    return FrameAtBmpDepth(frame, bits ? bits : 24);
}

TGifReduction ReductionOf(int setting) {
    // Settings 0..3 are cast in enum order (Netscape216, Optimal, WindowsOptimal, Windows256), the
    // order of kGifReductionEntries; anything else, such as 7, gives Optimal, the default setting
    // 1.
    return setting >= 0 && setting <= 3 ? static_cast<TGifReduction>(setting) : TGifReduction::Optimal;
}

TDitherMode DitherOf(int setting) {
    // Settings 0..6 are cast straight to TDitherMode, so its enumerators follow the order of
    // kGifDitherEntries; any other value falls back to Nearest.
    return setting >= 0 && setting <= 6 ? static_cast<TDitherMode>(setting) : TDitherMode::Nearest;
}

uint64_t WriteEncoded(const std::string& path, const std::vector<uint8_t>& bytes,
                      TWriteMethod* method = nullptr, TReplaceNotes* notes = nullptr) {
    try {
        // Only std::system_error is converted here; the length returned is the encoded buffer's
        // size.
        const TWriteMethod used =
            ReplaceFileAtomically(path, bytes.data(), bytes.size(), false, notes);
        if (method) *method = used;
    } catch (const std::system_error& e) {
        // The system error's text is passed on as it is, without the "Cannot write" prefix that
        // RethrowNamed adds to encoder failures.
        throw TImageWriteError(e.what());
    }
    return bytes.size();
}

[[noreturn]] void RethrowNamed(const std::string& path, const TImageWriteError& e) {
    throw TImageWriteError("Cannot write \"" + NameForMessage(path) + "\": " + e.what());
}
}  // namespace

std::vector<uint8_t> EncodeImage(const TFrameBitmap& frame, TImageFormat format,
                                 const TImageWriteSettings& settings) {
    // Checked before the switch so that every format refuses an empty frame with the same message.
    if (frame.IsEmpty()) throw TImageWriteError("The picture is empty: nothing to write");
    switch (format) {
        case TImageFormat::Jpeg: return EncodeJpeg(frame, settings.Quality);
        case TImageFormat::Png: return EncodePng(frame);
        case TImageFormat::Gif:
            return EncodeGif(frame, ReductionOf(settings.GifReduction), DitherOf(settings.GifDither));
        // BMP and WMF both pass through AtSettingDepth, so one BmpPixelFormat setting governs
        // both; JPEG, PNG and GIF take the frame as it is.
        case TImageFormat::Bmp: return EncodeBmp(AtSettingDepth(frame, settings.BmpPixelFormat));
        case TImageFormat::Wmf: return EncodeWmf(AtSettingDepth(frame, settings.BmpPixelFormat));
        case TImageFormat::None: break;
    }
    // TImageFormat::None, and any value outside the enum, falls out of the switch to this throw.
    throw TImageWriteError("No picture format: the file name's extension is not one of .jpg, .gif, .png, .bmp, .wmf");
}

uint64_t WriteImageFile(const std::string& path, const TFrameBitmap& frame, TImageFormat format,
                        const TImageWriteSettings& settings, TWriteMethod* method,
                        TReplaceNotes* notes) {
    // The whole file is encoded in memory before the path is touched, so a failing encoder leaves
    // an existing file as it was.
    std::vector<uint8_t> bytes;
    try {
        bytes = EncodeImage(frame, format, settings);
    } catch (const TImageWriteError& e) {
        RethrowNamed(path, e);
    }
    return WriteEncoded(path, bytes, method, notes);
}

uint64_t ConvertBMP2WMF(const TFrameBitmap& picture, const std::string& path) {
    std::vector<uint8_t> bytes;
    try {
        // The picture is encoded at its own depth; unlike EncodeImage, no BmpPixelFormat
        // conversion is made.
        bytes = EncodeWmf(picture);
    } catch (const TImageWriteError& e) {
        RethrowNamed(path, e);
    }
    return WriteEncoded(path, bytes);
}

namespace {
// Files larger than the largest picture a reader accepts, with room for
// headers, are refused before they are read.
constexpr uint64_t kMaxFileBytes = kMaxPicturePixels * 4 + (64u << 20);

// Returns false with `error` set on any failure; on success `data` holds the bytes read, which may
// be fewer than the size fstat gave.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& data, std::string& error) {
    // The system would open the file named by the part before the NUL.
    if (path.find('\0') != std::string::npos) {
        error = "Cannot open \"" + NameForMessage(path) + "\": " +
                MakeErrorCode(TFileError::NameHoldsNul).message();
        return false;
    }
    const int fd = OpenRegularFile(path, error);
    if (fd < 0) return false;
    struct stat info {};
    // fstat runs on the opened descriptor, so the size checked belongs to the file actually being
    // read.
    bool ok = fstat(fd, &info) == 0;
    if (!ok) error = "Cannot read \"" + path + "\": " + std::strerror(errno);
    else if (static_cast<uint64_t>(info.st_size) > kMaxFileBytes) ok = false, error = "\"" + path + "\" is too large";
    if (ok) {
        // The buffer is sized once from fstat; a file that grows afterwards is read only up to
        // that size.
        data.resize(static_cast<size_t>(info.st_size));
        size_t done = 0;
        while (done < data.size()) {
            const ssize_t n = read(fd, data.data() + done, data.size() - done);
            // An interrupted read is retried without moving `done`.
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                ok = false;
                error = "Cannot read \"" + path + "\": " + std::strerror(errno);
                break;
            }
            if (n == 0) break;  // the file shrank meanwhile
            done += static_cast<size_t>(n);
        }
        // Trimmed to the bytes actually read, so decoders never see a zero-filled tail.
        data.resize(done);
    }
    // Reached on every path once the open succeeded, including the size refusal and a read error.
    close(fd);
    return ok;
}

using TDecoder = TPictureLoadResult (*)(const uint8_t*, size_t);

TPictureLoadResult LoadWith(const std::string& path, TDecoder decoder,
                            std::vector<uint8_t>* fileBytes = nullptr) {
    std::vector<uint8_t> data;
    std::string error;
    // ReadWholeFile's messages already name the file, so they pass through without a prefix.
    if (!ReadWholeFile(path, data, error)) return PictureError(error);
    TPictureLoadResult result = decoder(data.data(), data.size());
    if (!result.Ok) result.Error = "Cannot read \"" + path + "\": " + result.Error;
    else if (fileBytes) *fileBytes = std::move(data);
    return result;
}

TPictureLoadResult NoReader(const std::string& path) {
    return PictureError("No picture reader for \"" + path + "\"");
}
}  // namespace

bool ReadPictureFile(const std::string& path, std::vector<uint8_t>& data, std::string& error) {
    return ReadWholeFile(path, data, error);
}

TPictureLoadResult LoadPictureAnyCase(const std::string& path, std::vector<uint8_t>* fileBytes) {
    std::string extension = FileExtension(path);
    // The cast to unsigned char keeps std::tolower defined for bytes above 127; "Photo.JPEG"
    // becomes ".jpeg" and goes to DecodeJpeg.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".gif") return LoadWith(path, DecodeGif, fileBytes);
    if (extension == ".jpg" || extension == ".jpeg") return LoadWith(path, DecodeJpeg, fileBytes);
    if (extension == ".png") return LoadWith(path, DecodePng, fileBytes);
    if (extension == ".bmp") return LoadWith(path, DecodeBmp, fileBytes);
    if (extension == ".ico") return LoadWith(path, DecodeIco, fileBytes);
    if (extension == ".wmf") return LoadWith(path, DecodeWmf, fileBytes);
    if (extension == ".emf") return LoadWith(path, DecodeEmf, fileBytes);
    return NoReader(path);
}

TPictureLoadResult LoadPictureExactExtension(const std::string& path) {
    // Compared as written: "a.JPG", "a.jpeg" and "a.ico" all get NoReader here.
    const std::string extension = FileExtension(path);
    if (extension == ".bmp") return LoadWith(path, DecodeBmp);
    if (extension == ".wmf") return LoadWith(path, DecodeWmf);
    if (extension == ".jpg") return LoadWith(path, DecodeJpeg);
    if (extension == ".gif") return LoadWith(path, DecodeGif);
    if (extension == ".png") return LoadWith(path, DecodePng);
    return NoReader(path);
}

bool ConvertWMF2BMP(const std::string& path, TFrameBitmap& picture, std::string* error) {
    // The file is decoded as a metafile whatever its extension.
    TPictureLoadResult result = LoadWith(path, DecodeWmf);
    if (!result.Ok) {
        if (error) *error = result.Error;
        return false;
    }
    // `picture` is replaced only after a successful load.
    picture = std::move(result.Picture);
    return true;
}

TFrameBitmap ConvertToBmpPixelFormat(const TFrameBitmap& frame, int bmpPixelFormat) {
    return AtSettingDepth(frame, bmpPixelFormat);
}
