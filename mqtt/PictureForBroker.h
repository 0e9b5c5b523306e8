#pragma once

#include <cstddef>
#include <optional>
#include <string>

// An output picture as a subscriber (Home Assistant, a browser) can show it.
struct TBrokerPicture {
    std::string Bytes;
    std::string ContentType;  // image/jpeg, image/png, image/gif or image/bmp
    bool Shrunk = false;      // scaled down to fit the broker's limit
};

// The content type a browser gets for the output file `path`; a metafile,
// which no browser shows, goes out as a JPEG.
std::string BrokerContentType(const std::string& path);

// The file's own bytes where a browser shows its format and they fit in
// `limit`; otherwise a JPEG of the same picture, scaled down until it fits.
// Nothing when the file cannot be read (gone at the end of capture).
std::optional<TBrokerPicture> PictureForBroker(const std::string& path, size_t limit);
