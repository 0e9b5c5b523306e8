#pragma once

#include <cstdint>
#include <vector>

#include "Dither.h"
#include "FrameBitmap.h"

// Colour reduction of a GIF, in the order of the GIF settings' list.
enum class TGifReduction { Netscape216, Optimal, WindowsOptimal, Windows256 };

// The palette that a reduction gives for the frame (24 bits): the fixed
// palettes as they are, "Optimal" 256 octree colours, "Windows Optimal" the
// first ten static colours, 236 octree colours (black entries fill in for a
// frame of fewer colours) and the last ten.
std::vector<TPaletteEntry> GifPalette(const TFrameBitmap& frame, TGifReduction reduction);

// Encodes the frame as a GIF file of one image, its colours reduced and
// dithered as given. Throws TImageWriteError (an empty frame, or one wider or
// higher than a GIF can hold).
std::vector<uint8_t> EncodeGif(const TFrameBitmap& frame, TGifReduction reduction, TDitherMode dither);
