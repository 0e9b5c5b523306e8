/*
 * Prepares an output picture for a broker that accepts messages only up to a size limit. A file
 * whose format a browser shows and that fits goes out byte for byte; anything else is loaded,
 * converted to 24-bit and encoded as JPEG, shrinking between tries until it fits.
 * BrokerContentType maps the extension to the content type sent with it.
 */
#include "PictureForBroker.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "FrameGeometry.h"
#include "ImageFiles.h"
#include "JpegWriter.h"

namespace {
constexpr int kQuality = 80;

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return text;
}
}  // namespace

// The extension is compared lowercased, so ".PNG" maps to image/png; anything unlisted, including
// .wmf or no extension, gets image/jpeg.
std::string BrokerContentType(const std::string& path) {
    const std::string extension = Lower(FileExtension(path));
    if (extension == ".png") return "image/png";
    if (extension == ".gif") return "image/gif";
    if (extension == ".bmp") return "image/bmp";
    return "image/jpeg";
}

std::optional<TBrokerPicture> PictureForBroker(const std::string& path, size_t limit) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ReadPictureFile(path, bytes, error)) return std::nullopt;
    // A .wmf file is never sent as it is, whatever its size.
    const bool shown = Lower(FileExtension(path)) != ".wmf";
    if (shown && bytes.size() <= limit)
        return TBrokerPicture{{bytes.begin(), bytes.end()}, BrokerContentType(path), false};
    const TPictureLoadResult loaded = LoadPictureAnyCase(path);
    if (!loaded.Ok || loaded.Picture.IsEmpty()) return std::nullopt;
    TFrameBitmap picture = ConvertTo24Bit(loaded.Picture);
    // Each try scales by the square root of how far the last one was over,
    // a little more, so it fits within a few tries.
    for (int tries = 0; tries < 12; ++tries) {
        std::vector<uint8_t> jpeg = EncodeJpeg(picture, kQuality);
        if (jpeg.size() <= limit)
            return TBrokerPicture{{jpeg.begin(), jpeg.end()}, "image/jpeg", shown || tries > 0};
        // Example: a 400 KB JPEG with a 100 KB limit gives 0.95*sqrt(0.25)=0.475, so 1920x1080
        // becomes 912x513; a JPEG just over the limit is still cut by at least the 0.9 cap.
        const double scale =
            std::min(0.9, 0.95 * std::sqrt(static_cast<double>(limit) / jpeg.size()));
        const int width = static_cast<int>(picture.Width() * scale);
        const int height = static_cast<int>(picture.Height() * scale);
        // Gives up rather than send a picture under 16 pixels on a side; twelve tries that all
        // stay too big also give nothing.
        if (width < 16 || height < 16) return std::nullopt;
        ImgResize(picture, width, height);
    }
    return std::nullopt;
}
