// The GIF image data coder against giflib's decoder.
#include <gtest/gtest.h>

#include <gif_lib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "GifLzw.h"

namespace {
// A GIF file of one width x height image around the coded data, read back
// by giflib; returns its indices.
std::vector<uint8_t> DecodeWithGiflib(const std::vector<uint8_t>& indices, int width, int height, int bits) {
    // Builds a GIF87a file by hand around the coded data: signature, a logical screen of width x
    // height, a global table of 2^bits entries, one image descriptor covering the whole screen,
    // the image data, then the trailer byte 0x3B.
    std::vector<uint8_t> file = {'G', 'I', 'F', '8', '7', 'a'};
    // Writes a 16-bit value low byte first, the order GIF uses for every size and position.
    const auto word = [&](int v) {
        file.push_back(static_cast<uint8_t>(v & 255));
        file.push_back(static_cast<uint8_t>(v >> 8));
    };
    word(width);
    word(height);
    // Packed screen field: the top bit says a global table follows; colour resolution and table
    // size are both bits-1. For example, bits 8 gives 0x80|0x70|0x07 = 0xF7, which is a table of
    // 256 entries.
    file.push_back(static_cast<uint8_t>(0x80 | ((bits - 1) << 4) | (bits - 1)));
    file.push_back(0);
    file.push_back(0);
    // Entry i is the grey (i, i, i). Only indices are compared, so the colours themselves never
    // matter.
    for (int i = 0; i < (1 << bits); ++i) file.insert(file.end(), {uint8_t(i), uint8_t(i), uint8_t(i)});
    file.push_back(0x2C);
    word(0);
    word(0);
    word(width);
    word(height);
    // Descriptor flags 0 mean no local table and no interlace, so giflib's raster comes back in
    // plain row order and can be compared byte for byte.
    file.push_back(0);
    AppendGifImageData(indices.data(), indices.size(), bits, file);
    file.push_back(0x3B);

    // Read cursor that the callback advances; giflib hands it back through UserData.
    struct TReader {
        const std::vector<uint8_t>* Data;
        size_t Position;
    } reader{&file, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(
        &reader,
        [](GifFileType* g, GifByteType* out, int length) {
            auto* r = static_cast<TReader*>(g->UserData);
            // Clamps the copy to the bytes left, so a read past the end returns a short count
            // instead of copying beyond the vector.
            const size_t n = std::min<size_t>(static_cast<size_t>(length), r->Data->size() - r->Position);
            std::memcpy(out, r->Data->data() + r->Position, n);
            r->Position += n;
            return static_cast<int>(n);
        },
        &error);
    EXPECT_NE(gif, nullptr) << GifErrorString(error);
    if (!gif) return {};
    std::vector<uint8_t> back;
    // DGifSlurp decodes every image, and exactly one must be present; its raster is copied for
    // indices.size() bytes, which is width x height.
    if (DGifSlurp(gif) == GIF_OK && gif->ImageCount == 1)
        back.assign(gif->SavedImages[0].RasterBits, gif->SavedImages[0].RasterBits + indices.size());
    else
        ADD_FAILURE() << "giflib: " << GifErrorString(gif->Error);
    // Runs on both the success and the failure path, so giflib's state is released either way.
    DGifCloseFile(gif, &error);
    return back;
}
}  // namespace

TEST(GifLzw, GiflibReadsBackEveryDepthAndPattern) {
    std::mt19937 random(3);
    struct TCase {
        std::string Name;
        int Width, Height, Bits;
        int Kind;  // 0 noise (fills the table again and again), 1 runs, 2 one colour, 3 ramp
    };
    for (const TCase& c : {TCase{"noise8", 300, 200, 8, 0}, TCase{"noise1", 257, 31, 1, 0}, TCase{"noise2", 100, 99, 2, 0},
                           TCase{"noise4", 640, 48, 4, 0}, TCase{"runs8", 352, 288, 8, 1}, TCase{"flat8", 500, 400, 8, 2},
                           TCase{"flat1", 1, 1, 1, 2}, TCase{"ramp8", 4096, 3, 8, 3}, TCase{"ramp5", 777, 13, 5, 3}}) {
        SCOPED_TRACE(c.Name);
        std::vector<uint8_t> indices(static_cast<size_t>(c.Width) * c.Height);
        std::uniform_int_distribution<int> value(0, (1 << c.Bits) - 1);
        for (size_t i = 0; i < indices.size(); ++i) {
            switch (c.Kind) {
                case 0: indices[i] = static_cast<uint8_t>(value(random)); break;
                // Runs: a fresh value at every 37th index and at about one index in eleven,
                // otherwise a copy of the previous index, which gives long repeats and long string
                // codes.
                case 1: indices[i] = i % 37 == 0 || random() % 11 == 0 ? static_cast<uint8_t>(value(random)) : indices[i ? i - 1 : 0]; break;
                case 2: indices[i] = static_cast<uint8_t>((1 << c.Bits) - 1); break;
                // Ramp: each value repeats three times and wraps at 2^bits. For example, ramp8
                // cycles 0..255 every 768 pixels.
                default: indices[i] = static_cast<uint8_t>((i / 3) % (1u << c.Bits)); break;
            }
        }
        EXPECT_EQ(DecodeWithGiflib(indices, c.Width, c.Height, c.Bits), indices);
    }
}
