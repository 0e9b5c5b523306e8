/*
 * Decodes suitable JPEGs in the library's raw-data mode, taking each component plane at its stored
 * sampling and copying it into a 4:2:0 frame. DecodeJpegToYuv420 screens the bytes and the
 * requested size, reads the header, checks the layout with SupportedLayout, and builds a TBand and
 * the frame before calling Decompress, which holds the setjmp point. Decompress reads one iMCU row
 * at a time into the band, copies the luma rows unchanged, and passes the chroma rows to
 * PutChroma. PutChroma averages them down when the file's chroma has more than half resolution. A
 * failure, or any damage the error handler recorded, yields no frame.
 */
#include "JpegYuvReader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "JpegErrors.h"
#include "PictureLimits.h"

namespace {
// Luma sampled once or twice per chroma sample either way; chroma once.
bool SupportedLayout(const jpeg_decompress_struct& info) {
    if (info.jpeg_color_space == JCS_GRAYSCALE) return info.num_components == 1;
    if (info.jpeg_color_space != JCS_YCbCr || info.num_components != 3) return false;
    const jpeg_component_info* c = info.comp_info;
    // Luma factors of 2 mean the chroma is already half size in that direction; both factors 2 is
    // 4:2:0, both 1 is 4:4:4.
    const auto oneOrTwo = [](int factor) { return factor == 1 || factor == 2; };
    return oneOrTwo(c[0].h_samp_factor) && oneOrTwo(c[0].v_samp_factor) &&
           c[1].h_samp_factor == 1 && c[1].v_samp_factor == 1 && c[2].h_samp_factor == 1 &&
           c[2].v_samp_factor == 1;
}

// One band of rows (an iMCU row) of every component, as the library writes
// them: whole blocks, so rows are wider than the picture.
struct TBand {
    std::vector<std::vector<uint8_t>> Rows[3];
    std::vector<JSAMPROW> Pointers[3];
    // Planes point into this object's own Pointers, which point into Rows.
    JSAMPARRAY Planes[3] = {};

    explicit TBand(const jpeg_decompress_struct& info) {
        for (int c = 0; c < info.num_components; ++c) {
            const jpeg_component_info& component = info.comp_info[c];
            // There are v_samp_factor*8 rows of width_in_blocks*8 bytes. For a 4:2:0 picture 100
            // wide, that gives 16 luma rows of 104 bytes and 8 chroma rows of 56 bytes.
            Rows[c].assign(
                static_cast<size_t>(component.v_samp_factor) * DCTSIZE,
                std::vector<uint8_t>(static_cast<size_t>(component.width_in_blocks) * DCTSIZE));
            for (auto& row : Rows[c]) Pointers[c].push_back(row.data());
            Planes[c] = Pointers[c].data();
        }
    }
};

// Chroma rows `first`.. of the frame from a band: each output sample is the
// mean of the band's samples it covers (one, two or four).
void PutChroma(const std::vector<std::vector<uint8_t>>& rows, int stepX, int stepY, uint8_t* plane,
               int stride, int width, int first, int count) {
    for (int k = 0; k < count; ++k) {
        uint8_t* out = plane + static_cast<size_t>(first + k) * stride;
        // In a 4:2:0 file, the band's chroma already has the frame's resolution, so rows are
        // copied as they are.
        if (stepX == 1 && stepY == 1) {
            std::memcpy(out, rows[static_cast<size_t>(k)].data(), static_cast<size_t>(width));
            continue;
        }
        const int n = stepX * stepY;
        for (int x = 0; x < width; ++x) {
            int sum = 0;
            for (int dy = 0; dy < stepY; ++dy) {
                // Output row k takes band rows k*stepY up to k*stepY+stepY-1. With stepX 2 and
                // stepY 1 (4:2:2), samples 10 and 13 give (23+1)/2 = 12, so halves round up.
                const uint8_t* in = rows[static_cast<size_t>(k * stepY + dy)].data() + x * stepX;
                for (int dx = 0; dx < stepX; ++dx) sum += in[dx];
            }
            out[x] = static_cast<uint8_t>((sum + n / 2) / n);
        }
    }
}

// The library's work, between setjmp and a possible longjmp; `band` and
// `frame` were made outside this frame.
bool Decompress(TJpegDecoder* d, TBand* band, TYuv420Frame* frame) {
    if (setjmp(d->Errors.Jump)) return false;
    jpeg_decompress_struct* info = &d->Info;
    // Raw mode hands out each component at its stored sampling, with no upsampling or colour
    // conversion; it must be set before jpeg_start_decompress.
    info->raw_data_out = TRUE;
    info->out_color_space = info->jpeg_color_space;
    jpeg_start_decompress(info);
    // Raw reads must cover whole iMCU rows, max_v_samp_factor*8 luma lines: 16 for 4:2:0, 8 for
    // greyscale.
    const int lines = info->max_v_samp_factor * DCTSIZE;
    const int height = frame->Height(), width = frame->Width();
    const bool colour = info->num_components == 3;
    // A luma factor of 2 means the chroma is already halved (step 1); a factor of 1 means
    // full-size chroma that must be averaged in pairs (step 2).
    const int stepX = colour ? 2 / info->comp_info[0].h_samp_factor : 1;
    const int stepY = colour ? 2 / info->comp_info[0].v_samp_factor : 1;
    for (int top = 0; top < height; top += lines) {
        // Getting fewer lines than asked for ends the decode without a frame.
        if (static_cast<int>(
                jpeg_read_raw_data(info, band->Planes, static_cast<JDIMENSION>(lines))) != lines)
            return false;
        // The last band may hang past the picture. With height 36 and 16-line bands, the third
        // band copies only 4 rows.
        const int rows = std::min(lines, height - top);
        for (int y = 0; y < rows; ++y)
            std::memcpy(frame->Y() + static_cast<size_t>(top + y) * frame->LumaStride(),
                        band->Rows[0][static_cast<size_t>(y)].data(), static_cast<size_t>(width));
        if (!colour) continue;
        // Chroma rows start at half the band's top; the band at top 32 with 4 rows fills chroma
        // rows 16 and 17. rows stays even because the height is even and bands are 8 or 16 lines.
        PutChroma(band->Rows[1], stepX, stepY, frame->U(), frame->ChromaStride(), width / 2,
                  top / 2, rows / 2);
        PutChroma(band->Rows[2], stepX, stepY, frame->V(), frame->ChromaStride(), width / 2,
                  top / 2, rows / 2);
    }
    jpeg_finish_decompress(info);
    return true;
}
}  // namespace

std::optional<TYuv420Frame> DecodeJpegToYuv420(const uint8_t* data, size_t size, int width,
                                               int height) {
    // An even size makes the chroma planes exactly half; the first two bytes must be the JPEG
    // start-of-image marker.
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8 || width % 2 != 0 || height % 2 != 0)
        return std::nullopt;
    auto decoder = std::make_unique<TJpegDecoder>();
    decoder->Info.err = InstallJpegErrors(decoder->Errors);
    std::optional<TYuv420Frame> result;
    std::string error;
    if (ReadJpegHeader(decoder.get(), data, size) && SupportedLayout(decoder->Info) &&
        static_cast<int>(decoder->Info.image_width) == width &&
        static_cast<int>(decoder->Info.image_height) == height &&
        PictureSizeAcceptable(width, height, size, kPixelsPerByteJpeg, error)) {
        TBand band(decoder->Info);
        TYuv420Frame frame(width, height);
        // A decode that finished is still discarded if the error handler recorded any damage.
        if (Decompress(decoder.get(), &band, &frame) && !decoder->Errors.Damage[0])
            result = std::move(frame);
    }
    // Runs on every path once the decoder exists, which releases the library's memory even after a
    // longjmp.
    jpeg_destroy_decompress(&decoder->Info);
    return result;
}
