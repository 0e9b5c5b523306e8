#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "FrameBitmap.h"

// A picture as video encoders take it: 8-bit Y, then Cb and Cr at half the
// width and half the height (4:2:0), in the full 0-255 range with the
// BT.601 matrix as JPEG (JFIF) files hold it, chroma centred between the
// pixels it covers. The planes lie one after the other in one block, each
// row padded to four bytes, which is GStreamer's own layout of raw I420.
class TYuv420Frame {
  public:
    TYuv420Frame() = default;
    // Width and height must be even; the picture is black.
    TYuv420Frame(int width, int height);

    int Width() const { return Width_; }
    int Height() const { return Height_; }
    int LumaStride() const { return LumaStride_; }
    int ChromaStride() const { return ChromaStride_; }
    bool IsEmpty() const { return Bytes_.empty(); }

    uint8_t* Y() { return Bytes_.data(); }
    uint8_t* U() { return Y() + static_cast<size_t>(LumaStride_) * Height_; }
    uint8_t* V() { return U() + static_cast<size_t>(ChromaStride_) * (Height_ / 2); }
    const uint8_t* Y() const { return Bytes_.data(); }
    const uint8_t* U() const { return Y() + static_cast<size_t>(LumaStride_) * Height_; }
    const uint8_t* V() const { return U() + static_cast<size_t>(ChromaStride_) * (Height_ / 2); }

    // The whole block, handed over (to an encoder's buffer) without a copy.
    std::vector<uint8_t>& Bytes() { return Bytes_; }
    size_t Size() const { return Bytes_.size(); }

  private:
    int Width_ = 0, Height_ = 0;
    int LumaStride_ = 0, ChromaStride_ = 0;
    std::vector<uint8_t> Bytes_;
};

// A 24-bit BGR picture of even size converted once: the JFIF equations, each
// chroma sample the mean of the 2 x 2 pixels it covers.
TYuv420Frame Yuv420FromBgr(const TFrameBitmap& picture);

// Brings full-range planes to the limited range that video players expect
// (BT.601 "studio" levels: Y 16-235, Cb and Cr 16-240 around 128), in
// place, with one table per plane.
void ToLimitedRange(TYuv420Frame& frame);
