/*
 * Renders the bitmap records of Windows and enhanced metafiles onto a white 24-bit picture and
 * skips all other drawing records. Each decoder checks the header, works out the picture's pixel
 * size and the mapping from file coordinates to picture pixels, then walks the records in order,
 * applying window, viewport and mapping-mode changes as they come. Each bitmap record becomes a
 * TBlit. TRenderer skips blits that miss the picture, charges each decoded bitmap's pixels to a
 * per-file decoding budget, and charges each drawn area to a drawing budget that scales with the
 * picture. Running out of either budget fails the whole file, while one bitmap that fails to
 * decode is just skipped.
 */
#include "MetafileReader.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "BmpReader.h"
#include "PictureLimits.h"

namespace {
// A logical inch becomes 96 pixels, so a placeable box 1440 units wide at 1440 units per inch is
// 96 pixels.
constexpr double kScreenPixelsPerInch = 96;

// Rounds toward minus infinity for any signs, unlike /, which truncates: FloorDiv(-7, 2) is -4
// where -7 / 2 is -3. The sign of b is first moved onto a, so only b > 0 remains; b must not be
// zero.
int64_t FloorDiv(int64_t a, int64_t b) {
    if (b < 0) a = -a, b = -b;
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Clamping to ±5e8 before rounding keeps even huge coordinates convertible and keeps the products
// in Draw within 64 bits.
int64_t ToPixel(double v) { return static_cast<int64_t>(std::llround(std::clamp(v, -5e8, 5e8))); }

// A device-independent bitmap's rows are stored bottom-up unless its height
// is negative; source rectangles of the "DIBits" calls count from its bottom.
bool DibIsBottomUp(const uint8_t* dib, size_t size) {
    // A buffer too short to hold a height is taken as bottom-up.
    if (size < 12) return true;
    // A 12-byte header stores its height as an unsigned 16-bit field and cannot be top-down. Other
    // headers are top-down only when the signed height at offset 8 is negative.
    return ReadU32(dib) == 12 || ReadI32(dib + 8) >= 0;
}

// Where a bitmap goes: the source rectangle in the bitmap (top-left origin)
// and the destination corners in picture pixels. Products of a coordinate
// (within 5e8 after rounding) and a source size (a 32-bit value) fit in 64 bits.
struct TBlit {
    int64_t SrcX = 0, SrcY = 0, SrcWidth = 0, SrcHeight = 0;
    double X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
};

// Pixels the bitmaps of one metafile may decode in all, so that many records
// of huge bitmaps cost no more than one picture of the largest size.
constexpr uint64_t kMaxDecodedPixels = kMaxPicturePixels;
constexpr const char* kTooManyPixels = "the metafile's bitmaps hold too many pixels";

class TRenderer {
public:
    explicit TRenderer(TFrameBitmap& picture)
        : Picture_(picture),
          Budget_(16 * static_cast<uint64_t>(picture.Width()) * picture.Height() + (1u << 20)) {
        // Starts all white; pixels that no bitmap covers stay white.
        for (int y = 0; y < picture.Height(); ++y) std::fill_n(picture.Row(y), picture.Width() * 3, 0xFF);
    }

    // Whether `blit` draws any pixel of the picture; a bitmap that cannot is
    // not worth decoding.
    bool Reaches(const TBlit& blit) const {
        int64_t xa, xb, ya, yb;
        return Clip(blit, xa, xb, ya, yb);
    }

    // Takes `pixels` from the decoding budget; false once it is spent.
    bool Decode(uint64_t pixels) {
        if (pixels > DecodeBudget_) return false;
        DecodeBudget_ -= pixels;
        return true;
    }

    // Draws `source` (a bitmap record's result) through `blit`; false when the
    // drawing budget is spent, which only a hostile file reaches.
    bool Draw(const TFrameBitmap& source, TBlit blit, bool bottomUpSource) {
        // Turns a source rectangle counted from the bottom into rows counted from the top of the
        // decoded picture. With height 100, SrcY 10 and SrcHeight 20, rows 70 to 89 are read.
        if (bottomUpSource) blit.SrcY = source.Height() - blit.SrcY - blit.SrcHeight;
        int64_t xa, xb, ya, yb;
        if (!Clip(blit, xa, xb, ya, yb)) return true;
        const int64_t x0 = ToPixel(blit.X0), x1 = ToPixel(blit.X1), y0 = ToPixel(blit.Y0), y1 = ToPixel(blit.Y1);
        // Only the clipped area is charged, so the parts of a huge blit that fall outside the
        // picture cost nothing.
        const uint64_t area = static_cast<uint64_t>(xb - xa) * static_cast<uint64_t>(yb - ya);
        if (area > Budget_) return false;
        Budget_ -= area;
        // Nearest source pixel of each destination pixel's centre.
        std::vector<int64_t> columns(static_cast<size_t>(xb - xa));
        for (int64_t x = xa; x < xb; ++x)
            columns[x - xa] = blit.SrcX + FloorDiv((2 * x + 1 - 2 * x0) * blit.SrcWidth, 2 * (x1 - x0));
        for (int64_t y = ya; y < yb; ++y) {
            const int64_t sy = blit.SrcY + FloorDiv((2 * y + 1 - 2 * y0) * blit.SrcHeight, 2 * (y1 - y0));
            // Source rows beyond the decoded bitmap, from a rectangle that reaches past its edges,
            // leave the picture's pixels as they were.
            if (sy < 0 || sy >= source.Height()) continue;
            const uint8_t* in = source.Row(static_cast<int>(sy));
            uint8_t* out = Picture_.Row(static_cast<int>(y));
            for (int64_t x = xa; x < xb; ++x) {
                const int64_t sx = columns[x - xa];
                if (sx < 0 || sx >= source.Width()) continue;
                std::copy_n(in + sx * 3, 3, out + x * 3);
            }
        }
        return true;
    }

private:
    // The destination pixels of `blit` within the picture; false when none.
    bool Clip(const TBlit& blit, int64_t& xa, int64_t& xb, int64_t& ya, int64_t& yb) const {
        const int64_t x0 = ToPixel(blit.X0), x1 = ToPixel(blit.X1), y0 = ToPixel(blit.Y0), y1 = ToPixel(blit.Y1);
        // An empty destination or source draws nothing; this check also keeps x1-x0 and y1-y0,
        // Draw's divisors, nonzero.
        if (x0 == x1 || y0 == y1 || blit.SrcWidth == 0 || blit.SrcHeight == 0) return false;
        // The corners may come in either order; the span is then clamped to the picture.
        xa = std::max<int64_t>(std::min(x0, x1), 0), xb = std::min<int64_t>(std::max(x0, x1), Picture_.Width());
        ya = std::max<int64_t>(std::min(y0, y1), 0), yb = std::min<int64_t>(std::max(y0, y1), Picture_.Height());
        return xa < xb && ya < yb;
    }

    TFrameBitmap& Picture_;
    uint64_t Budget_;
    // Shared by all bitmap records of one file and never refilled.
    uint64_t DecodeBudget_ = kMaxDecodedPixels;
};

// Decodes a record's bitmap against the file's budget: what its header
// claims is charged before (even when the decoding then fails), what it
// turned out to hold beyond that after. Returns false when the budget is
// spent; `bitmap` then holds nothing usable.
template <typename TDecode>
bool DecodeWithinBudget(TRenderer& renderer, uint64_t claimedPixels, TDecode decode,
                        TPictureLoadResult& bitmap) {
    // Charging the claim first means a bitmap whose header alone exceeds the remaining budget is
    // never decoded.
    if (!renderer.Decode(claimedPixels)) return false;
    bitmap = decode();
    if (!bitmap.Ok) return true;
    const uint64_t decoded = static_cast<uint64_t>(bitmap.Picture.Width()) * bitmap.Picture.Height();
    // Only the excess is charged: a claim of 100 that decodes to 150 costs 50 more. Decoding fewer
    // pixels than claimed refunds nothing.
    return decoded <= claimedPixels || renderer.Decode(decoded - claimedPixels);
}

// ---- Windows Metafile ----

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
// Function numbers of the records this reader acts on; all other records are skipped.
enum : uint16_t {
    kWmfEof = 0x0000,
    kWmfSetWindowOrg = 0x020B,
    kWmfSetWindowExt = 0x020C,
    kWmfDibBitBlt = 0x0940,
    kWmfDibStretchBlt = 0x0B41,
    kWmfSetDibToDev = 0x0D33,
    kWmfStretchDib = 0x0F43,
};

struct TWmfRecord {
    uint16_t Function = 0;
    const uint8_t* Params = nullptr;  // after the size and function
    size_t ParamBytes = 0;
};

// Splits the records after the header; false with an error when one is
// malformed or runs past the end.
bool WmfRecords(const uint8_t* data, size_t size, std::vector<TWmfRecord>& records, std::string& error) {
    size_t at = 0;
    while (at < size) {
        if (size - at < 6) return error = "a metafile record is cut short", false;
        // Record lengths are counted in 16-bit words; the 64-bit product cannot overflow before
        // the checks below.
        const uint64_t bytes = uint64_t{ReadU32(data + at)} * 2;
        // The six bytes are the length and function fields themselves. A length of 0 would never
        // advance `at`.
        if (bytes < 6) return error = "a metafile record has a bad length", false;
        if (bytes > size - at) return error = "a metafile record runs past the end", false;
        const uint16_t function = ReadU16(data + at + 4);
        // Anything after an end record is ignored.
        if (function == kWmfEof) return true;
        records.push_back({function, data + at + 6, static_cast<size_t>(bytes - 6)});
        at += static_cast<size_t>(bytes);
    }
    return true;  // no end record: take what there is
}

// The bitmap, source rectangle and logical destination of a bitmap record;
// false for any other record or one without a usable bitmap.
struct TWmfBitmapCall {
    const uint8_t* Dib = nullptr;
    size_t DibBytes = 0;
    bool DibitsCall = false;  // source rectangle counted from the bitmap's bottom
    int64_t SrcX = 0, SrcY = 0, SrcWidth = 0, SrcHeight = 0;
    int64_t DstX = 0, DstY = 0, DstWidth = 0, DstHeight = 0;
};

bool WmfBitmapCall(const TWmfRecord& r, TWmfBitmapCall& call) {
    const uint8_t* p = r.Params;
    size_t fixed = 0;
    switch (r.Function) {
        case kWmfStretchDib:
            fixed = 22;
            if (r.ParamBytes < fixed || ReadU16(p + 4) != 0) return false;  // palette indices: not drawn
            // The parameters are stored in reverse order of the call's arguments, so heights come
            // before widths and Y before X.
            call.SrcHeight = ReadI16(p + 6), call.SrcWidth = ReadI16(p + 8);
            call.SrcY = ReadI16(p + 10), call.SrcX = ReadI16(p + 12);
            call.DstHeight = ReadI16(p + 14), call.DstWidth = ReadI16(p + 16);
            call.DstY = ReadI16(p + 18), call.DstX = ReadI16(p + 20);
            call.DibitsCall = true;
            break;
        case kWmfDibStretchBlt:
            fixed = 20;
            if (r.ParamBytes <= 22) return false;  // the form without a bitmap
            call.SrcHeight = ReadI16(p + 4), call.SrcWidth = ReadI16(p + 6);
            call.SrcY = ReadI16(p + 8), call.SrcX = ReadI16(p + 10);
            call.DstHeight = ReadI16(p + 12), call.DstWidth = ReadI16(p + 14);
            call.DstY = ReadI16(p + 16), call.DstX = ReadI16(p + 18);
            break;
        case kWmfDibBitBlt:
            fixed = 16;
            if (r.ParamBytes <= 18) return false;  // the form without a bitmap
            call.SrcY = ReadI16(p + 4), call.SrcX = ReadI16(p + 6);
            // This record copies without stretching, so the destination size equals the source
            // size.
            call.DstHeight = call.SrcHeight = ReadI16(p + 8);
            call.DstWidth = call.SrcWidth = ReadI16(p + 10);
            call.DstY = ReadI16(p + 12), call.DstX = ReadI16(p + 14);
            break;
        case kWmfSetDibToDev:
            fixed = 18;
            if (r.ParamBytes < fixed || ReadU16(p) != 0) return false;
            call.SrcY = ReadI16(p + 6), call.SrcX = ReadI16(p + 8);
            call.DstHeight = call.SrcHeight = ReadI16(p + 10);
            call.DstWidth = call.SrcWidth = ReadI16(p + 12);
            call.DstY = ReadI16(p + 14), call.DstX = ReadI16(p + 16);
            call.DibitsCall = true;
            break;
        default: return false;
    }
    if (r.ParamBytes < fixed) return false;
    // The bitmap starts right after the fixed fields and runs to the end of the record.
    call.Dib = p + fixed;
    call.DibBytes = r.ParamBytes - fixed;
    return true;
}

struct TWindow {
    // The extents start at 1 so the mapping never divides by zero.
    double OrgX = 0, OrgY = 0, ExtX = 1, ExtY = 1;
};
}  // namespace

TPictureLoadResult DecodeWmf(const uint8_t* data, size_t size) {
    size_t at = 0;
    bool placeable = false;
    int64_t boxLeft = 0, boxTop = 0, boxRight = 0, boxBottom = 0, unitsPerInch = 0;
    // A placeable header adds 22 bytes, carrying a bounding box and units per inch, in front of
    // the standard header.
    if (size >= 22 && ReadU32(data) == kPlaceableKey) {
        placeable = true;
        boxLeft = ReadI16(data + 6), boxTop = ReadI16(data + 8);
        boxRight = ReadI16(data + 10), boxBottom = ReadI16(data + 12);
        unitsPerInch = ReadU16(data + 14);
        at = 22;
    }
    // size - at cannot wrap, because at is 22 only when size is at least 22.
    if (size - at < 18) return PictureError("not a Windows metafile");
    const uint16_t type = ReadU16(data + at), headerWords = ReadU16(data + at + 2);
    // The type must be 1 or 2 and the header 9 words, that is 18 bytes.
    if ((type != 1 && type != 2) || headerWords != 9) return PictureError("not a Windows metafile");
    at += 18;

    std::vector<TWmfRecord> records;
    std::string error;
    if (!WmfRecords(data + at, size - at, records, error)) return PictureError(error);

    // The picture's size and the window that maps onto it.
    TWindow window;
    int64_t width = 0, height = 0;
    if (placeable) {
        if (unitsPerInch == 0) return PictureError("the metafile has no units per inch");
        // A box 2880 units wide at 1440 units per inch is 2 inches, or 192 pixels.
        width = std::llround(std::abs(boxRight - boxLeft) * kScreenPixelsPerInch / unitsPerInch);
        height = std::llround(std::abs(boxBottom - boxTop) * kScreenPixelsPerInch / unitsPerInch);
        // The box itself becomes the window, so its first corner maps to the picture's origin.
        window = {static_cast<double>(boxLeft), static_cast<double>(boxTop),
                  static_cast<double>(boxRight - boxLeft), static_cast<double>(boxBottom - boxTop)};
    } else {
        bool haveExtent = false;
        int64_t right = 0, bottom = 0;
        for (const TWmfRecord& r : records) {
            // Only the first extent record sets the size; later ones change only the mapping in
            // the second pass.
            if (r.Function == kWmfSetWindowExt && r.ParamBytes >= 4 && !haveExtent) {
                height = std::abs(ReadI16(r.Params)), width = std::abs(ReadI16(r.Params + 2));
                haveExtent = true;
            }
            TWmfBitmapCall call;
            if (WmfBitmapCall(r, call)) {
                // The picture must reach the furthest corner of each bitmap destination; a blit at
                // 10 with width 50 needs width 60.
                right = std::max({right, call.DstX, call.DstX + call.DstWidth});
                bottom = std::max({bottom, call.DstY, call.DstY + call.DstHeight});
            }
        }
        // With no extent, or a zero one, the size falls back to how far the bitmaps reach, and the
        // window matches the picture one to one.
        if (!haveExtent || width == 0 || height == 0) width = right, height = bottom;
        window = {0, 0, static_cast<double>(width), static_cast<double>(height)};
    }
    if (!PictureSizeAcceptable(width, height, size, kPixelsPerByteMetafile, error)) return PictureError(error);
    // Replacing a zero extent keeps mapX and mapY from dividing by zero.
    if (window.ExtX == 0 || window.ExtY == 0) window.ExtX = window.ExtY = 1;

    TFrameBitmap picture(static_cast<int>(width), static_cast<int>(height), 24);
    TRenderer renderer(picture);
    // In this second pass, a window record affects only the bitmap records that follow it.
    for (const TWmfRecord& r : records) {
        if (r.Function == kWmfSetWindowOrg && r.ParamBytes >= 4) {
            window.OrgY = ReadI16(r.Params), window.OrgX = ReadI16(r.Params + 2);
            continue;
        }
        if (r.Function == kWmfSetWindowExt && r.ParamBytes >= 4) {
            const int16_t y = ReadI16(r.Params), x = ReadI16(r.Params + 2);
            // A zero extent is ignored, which keeps the mapping finite.
            if (x != 0 && y != 0) window.ExtY = y, window.ExtX = x;
            continue;
        }
        TWmfBitmapCall call;
        if (!WmfBitmapCall(r, call)) continue;
        // Maps logical to picture coordinates as (x-OrgX)*width/ExtX. With origin 100, extent 1000
        // and width 500, x 300 maps to 100.
        const auto mapX = [&](double x) { return (x - window.OrgX) * width / window.ExtX; };
        const auto mapY = [&](double y) { return (y - window.OrgY) * height / window.ExtY; };
        TBlit blit{call.SrcX, call.SrcY, call.SrcWidth, call.SrcHeight,
                   mapX(call.DstX), mapY(call.DstY), mapX(call.DstX + call.DstWidth), mapY(call.DstY + call.DstHeight)};
        // Checking the reach first means bitmaps that land off the picture are never decoded or
        // charged.
        if (!renderer.Reaches(blit)) continue;
        TPictureLoadResult bitmap;
        if (!DecodeWithinBudget(renderer, DibPixelCount(call.Dib, call.DibBytes),
                                [&] { return DecodePackedDib(call.Dib, call.DibBytes); }, bitmap))
            return PictureError(kTooManyPixels);
        if (!bitmap.Ok) continue;  // one bad bitmap does not spoil the rest
        // Only the DIBits-style records count the source rectangle from the bottom, and only when
        // their bitmap is stored bottom-up.
        if (!renderer.Draw(bitmap.Picture, blit, call.DibitsCall && DibIsBottomUp(call.Dib, call.DibBytes)))
            return PictureError("the metafile draws too much");
    }
    return PictureLoaded(std::move(picture));
}

// ---- Enhanced Metafile ----

namespace {
// Record types this reader acts on; any other type is skipped by its length.
enum : uint32_t {
    kEmrHeader = 1,
    kEmrSetWindowExtEx = 9,
    kEmrSetWindowOrgEx = 10,
    kEmrSetViewportExtEx = 11,
    kEmrSetViewportOrgEx = 12,
    kEmrEof = 14,
    kEmrSetMapMode = 17,
    kEmrBitBlt = 76,
    kEmrStretchBlt = 77,
    kEmrSetDiBitsToDevice = 80,
    kEmrStretchDiBits = 81,
};
constexpr uint32_t kEmfSignature = 0x464D4520;
// Only these three modes are told apart; any other mode is mapped unscaled, like text mode.
constexpr int kMmText = 1, kMmIsotropic = 7, kMmAnisotropic = 8;

// Logical coordinates to the reference device's, through the mapping mode,
// window and viewport that the records set.
struct TEmfMapping {
    int Mode = kMmText;
    double WinOrgX = 0, WinOrgY = 0, WinExtX = 1, WinExtY = 1;
    double VpOrgX = 0, VpOrgY = 0, VpExtX = 1, VpExtY = 1;
    double X(double x) const {
        // Unscaled modes only shift the coordinate. Scaled: with window origin 0 and extent 1000,
        // and viewport origin 10 and extent 500, x 200 maps to 200*500/1000 + 10 = 110.
        return Scaled() ? (x - WinOrgX) * VpExtX / WinExtX + VpOrgX : x - WinOrgX + VpOrgX;
    }
    double Y(double y) const {
        return Scaled() ? (y - WinOrgY) * VpExtY / WinExtY + VpOrgY : y - WinOrgY + VpOrgY;
    }
    bool Scaled() const {
        return (Mode == kMmIsotropic || Mode == kMmAnisotropic) && WinExtX != 0 && WinExtY != 0;
    }
};
}  // namespace

TPictureLoadResult DecodeEmf(const uint8_t* data, size_t size) {
    // The header record is type 1 and carries the signature at offset 40.
    if (size < 88 || ReadU32(data) != kEmrHeader || ReadU32(data + 40) != kEmfSignature)
        return PictureError("not an enhanced metafile");
    const uint32_t headerBytes = ReadU32(data + 4);
    // Records start at headerBytes, which must cover the fixed 88 bytes and stay inside the file.
    if (headerBytes < 88 || headerBytes > size) return PictureError("the metafile header runs past the end");
    const int64_t boundsLeft = ReadI32(data + 8), boundsTop = ReadI32(data + 12);
    const int64_t boundsRight = ReadI32(data + 16), boundsBottom = ReadI32(data + 20);
    const int64_t frameLeft = ReadI32(data + 24), frameTop = ReadI32(data + 28);
    const int64_t frameRight = ReadI32(data + 32), frameBottom = ReadI32(data + 36);
    // The reference device's size in pixels and in millimetres, used to turn the frame into device
    // pixels.
    const int64_t deviceX = ReadI32(data + 72), deviceY = ReadI32(data + 76);
    const int64_t millimetresX = ReadI32(data + 80), millimetresY = ReadI32(data + 84);

    // The size: the frame (hundredths of a millimetre) at 96 pixels per inch,
    // else the bounds (reference-device pixels, inclusive).
    const bool haveFrame = frameRight > frameLeft && frameBottom > frameTop;
    int64_t width, height;
    if (haveFrame) {
        // The frame is in hundredths of a millimetre, 2540 to the inch; 25400 wide is 10 inches,
        // or 960 pixels.
        width = std::llround((frameRight - frameLeft) * kScreenPixelsPerInch / 2540.0);
        height = std::llround((frameBottom - frameTop) * kScreenPixelsPerInch / 2540.0);
    } else {
        // The bounds are inclusive, so left 0 and right 99 make 100 pixels.
        width = boundsRight - boundsLeft + 1;
        height = boundsBottom - boundsTop + 1;
    }
    std::string error;
    if (!PictureSizeAcceptable(width, height, size, kPixelsPerByteMetafile, error)) return PictureError(error);

    // Reference-device pixels to picture pixels.
    const bool frameMapping = haveFrame && deviceX > 0 && deviceY > 0 && millimetresX > 0 && millimetresY > 0;
    const double deviceLeft = frameMapping ? frameLeft * deviceX / (millimetresX * 100.0) : boundsLeft;
    const double deviceTop = frameMapping ? frameTop * deviceY / (millimetresY * 100.0) : boundsTop;
    const double deviceWidth = frameMapping ? (frameRight - frameLeft) * deviceX / (millimetresX * 100.0)
                                            : static_cast<double>(boundsRight - boundsLeft + 1);
    const double deviceHeight = frameMapping ? (frameBottom - frameTop) * deviceY / (millimetresY * 100.0)
                                             : static_cast<double>(boundsBottom - boundsTop + 1);
    // The negated comparisons also reject values that are not numbers; a zero extent would make
    // pictureX and pictureY divide by zero.
    if (!(deviceWidth > 0) || !(deviceHeight > 0)) return PictureError("the metafile has no extent");
    // Device to picture coordinates, scaled so the device extent spans the whole picture.
    const auto pictureX = [&](double x) { return (x - deviceLeft) * width / deviceWidth; };
    const auto pictureY = [&](double y) { return (y - deviceTop) * height / deviceHeight; };

    TFrameBitmap picture(static_cast<int>(width), static_cast<int>(height), 24);
    TRenderer renderer(picture);
    TEmfMapping mapping;
    size_t at = headerBytes;
    while (at < size) {
        if (size - at < 8) return PictureError("a metafile record is cut short");
        const uint8_t* r = data + at;
        const uint32_t type = ReadU32(r), bytes = ReadU32(r + 4);
        // A length below 8 would never advance `at`, and a length past the end would read outside
        // the file.
        if (bytes < 8) return PictureError("a metafile record has a bad length");
        if (bytes > size - at) return PictureError("a metafile record runs past the end");
        // Advancing before the switch means every continue below moves on to the next record.
        at += bytes;
        if (type == kEmrEof) break;
        switch (type) {
            case kEmrSetMapMode:
                if (bytes >= 12) mapping.Mode = ReadI32(r + 8);
                continue;
            case kEmrSetWindowExtEx:
            case kEmrSetWindowOrgEx:
            case kEmrSetViewportExtEx:
            case kEmrSetViewportOrgEx: {
                // All four records hold an x,y pair at offsets 8 and 12; shorter records are
                // skipped.
                if (bytes < 16) continue;
                const double x = ReadI32(r + 8), y = ReadI32(r + 12);
                // Zero extents are ignored, so the mapping keeps its previous, finite scale.
                if (type == kEmrSetWindowExtEx && x != 0 && y != 0) mapping.WinExtX = x, mapping.WinExtY = y;
                if (type == kEmrSetWindowOrgEx) mapping.WinOrgX = x, mapping.WinOrgY = y;
                if (type == kEmrSetViewportExtEx && x != 0 && y != 0) mapping.VpExtX = x, mapping.VpExtY = y;
                if (type == kEmrSetViewportOrgEx) mapping.VpOrgX = x, mapping.VpOrgY = y;
                continue;
            }
            default: break;
        }

        // Bitmap records: where their fields sit within the record.
        uint32_t headerAt = 0, dibFieldsAt = 0;
        int64_t dstX = 0, dstY = 0, dstWidth = 0, dstHeight = 0, srcX = 0, srcY = 0, srcWidth = 0, srcHeight = 0;
        bool dibits = false;
        // Each layout is read only when the record is long enough for all its fixed fields: 80
        // bytes here, 76 for SetDIBitsToDevice, 100 or 108 for the blits.
        if (type == kEmrStretchDiBits && bytes >= 80) {
            dstX = ReadI32(r + 24), dstY = ReadI32(r + 28), srcX = ReadI32(r + 32), srcY = ReadI32(r + 36);
            srcWidth = ReadI32(r + 40), srcHeight = ReadI32(r + 44);
            dibFieldsAt = 48;
            if (ReadU32(r + 64) != 0) continue;  // palette indices: not drawn
            dstWidth = ReadI32(r + 72), dstHeight = ReadI32(r + 76);
            dibits = true;
        } else if (type == kEmrSetDiBitsToDevice && bytes >= 76) {
            dstX = ReadI32(r + 24), dstY = ReadI32(r + 28), srcX = ReadI32(r + 32), srcY = ReadI32(r + 36);
            dstWidth = srcWidth = ReadI32(r + 40), dstHeight = srcHeight = ReadI32(r + 44);
            dibFieldsAt = 48;
            // The colour usage; a nonzero value means palette indices, which are not drawn.
            if (ReadU32(r + 64) != 0) continue;
            dibits = true;
        } else if ((type == kEmrBitBlt && bytes >= 100) || (type == kEmrStretchBlt && bytes >= 108)) {
            dstX = ReadI32(r + 24), dstY = ReadI32(r + 28), dstWidth = ReadI32(r + 32), dstHeight = ReadI32(r + 36);
            srcX = ReadI32(r + 44), srcY = ReadI32(r + 48);
            // The source bitmap's colour usage, treated as in the DIBits records.
            if (ReadU32(r + 80) != 0) continue;
            dibFieldsAt = 84;
            // BitBlt does not stretch, so its source size equals its destination size.
            srcWidth = type == kEmrStretchBlt ? ReadI32(r + 100) : dstWidth;
            srcHeight = type == kEmrStretchBlt ? ReadI32(r + 104) : dstHeight;
        } else {
            continue;
        }
        // Four fields follow, each counted from the record's start: header offset, header size,
        // bits offset and bits size.
        headerAt = ReadU32(r + dibFieldsAt);
        const uint32_t headerSize = ReadU32(r + dibFieldsAt + 4);
        const uint32_t bitsAt = ReadU32(r + dibFieldsAt + 8), bitsSize = ReadU32(r + dibFieldsAt + 12);
        if (headerSize == 0) continue;  // a pattern fill, no bitmap
        // Offsets and sizes are compared without adding them, so large values cannot wrap around.
        if (headerAt > bytes || headerSize > bytes - headerAt || bitsAt > bytes || bitsSize > bytes - bitsAt)
            return PictureError("a metafile bitmap runs past its record");
        // The destination corners pass through the record mapping first, then through the
        // device-to-picture mapping.
        TBlit blit{srcX, srcY, srcWidth, srcHeight,
                   pictureX(mapping.X(static_cast<double>(dstX))), pictureY(mapping.Y(static_cast<double>(dstY))),
                   pictureX(mapping.X(static_cast<double>(dstX + dstWidth))),
                   pictureY(mapping.Y(static_cast<double>(dstY + dstHeight)))};
        if (!renderer.Reaches(blit)) continue;
        TPictureLoadResult bitmap;
        // The header and the pixel bits sit apart in the record and are decoded together.
        if (!DecodeWithinBudget(renderer, DibPixelCount(r + headerAt, headerSize),
                                [&] { return DecodeDib(r + headerAt, headerSize, r + bitsAt, bitsSize); }, bitmap))
            return PictureError(kTooManyPixels);
        if (!bitmap.Ok) continue;
        if (!renderer.Draw(bitmap.Picture, blit, dibits && DibIsBottomUp(r + headerAt, headerSize)))
            return PictureError("the metafile draws too much");
    }
    return PictureLoaded(std::move(picture));
}
