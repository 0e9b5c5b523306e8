#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// One palette entry, stored as the bytes blue, green, red like a pixel.
struct TPaletteEntry {
    uint8_t Blue = 0;
    uint8_t Green = 0;
    uint8_t Red = 0;
    bool operator==(const TPaletteEntry&) const = default;
};

// A picture of Width x Height pixels, rows top first, each row packed without
// padding. Depths 1, 4 and 8 are palette indices (high bits first); 15 and 16
// are little-endian 5-5-5 and 5-6-5 words; 24 is blue, green, red; 32 is blue,
// green, red and an unused byte. The snapshot chain works on 24 bits only.
class TFrameBitmap {
public:
    TFrameBitmap() = default;
    TFrameBitmap(int width, int height, int bitsPerPixel = 24);

    int Width() const { return Width_; }
    int Height() const { return Height_; }
    int PixelFormat() const { return Bits_; }
    bool IsEmpty() const { return Width_ <= 0 || Height_ <= 0; }
    int Stride() const { return Stride_; }

    // Resizes to width x height at the given depth; pixel contents are zeroed.
    void SetSize(int width, int height, int bitsPerPixel = 24);
    void Clear() { SetSize(0, 0, 24); }

    uint8_t* Row(int y) { return Pixels_.data() + static_cast<size_t>(y) * Stride_; }
    const uint8_t* Row(int y) const { return Pixels_.data() + static_cast<size_t>(y) * Stride_; }
    uint8_t* Bits() { return Pixels_.data(); }
    const uint8_t* Bits() const { return Pixels_.data(); }
    size_t ByteCount() const { return Pixels_.size(); }

    std::vector<TPaletteEntry>& Palette() { return Palette_; }
    const std::vector<TPaletteEntry>& Palette() const { return Palette_; }

    // The pixel at (x, y) as blue, green, red, whatever the depth.
    TPaletteEntry PixelColour(int x, int y) const;

    bool operator==(const TFrameBitmap&) const = default;

private:
    int Width_ = 0;
    int Height_ = 0;
    int Bits_ = 24;
    int Stride_ = 0;
    std::vector<uint8_t> Pixels_;
    std::vector<TPaletteEntry> Palette_;
};

// Returns the picture at 24 bits (a copy when it already is).
TFrameBitmap ConvertTo24Bit(const TFrameBitmap& source);

// Makes the frame 24-bit in place; does nothing when it already is.
void EnsureFrame24Bit(TFrameBitmap& frame);

// Converts a 24-bit picture to another depth. Indexed depths take the given
// palette and map each pixel to its nearest entry (1 bit defaults to black and
// white when the palette is empty).
TFrameBitmap ConvertFrom24Bit(const TFrameBitmap& source, int bitsPerPixel,
                              const std::vector<TPaletteEntry>& palette = {});

// Index of the palette entry nearest to the colour (squared RGB distance).
int NearestPaletteIndex(const std::vector<TPaletteEntry>& palette, TPaletteEntry colour);

bool IsSupportedPixelFormat(int bitsPerPixel);
