// Picture file writers and readers on a camera-like frame of each frame
// size, each beside the codec library called directly with the same settings.
#include <benchmark/benchmark.h>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "../tests/support/NaturalFrame.h"
#include "FrameSizes.h"
#include "GifWriter.h"
#include "ImageFiles.h"
#include "JpegWriter.h"
#include "PngWriter.h"
#include "ScratchFolder.h"

namespace {
TFrameBitmap CameraFrame(int width, int height) { return NaturalFrame(width, height); }
// Every benchmark in this file takes its frame through this one object, so writers, encoders and
// readers of one size all work on the same picture.
TFramesBySize CameraFrames(CameraFrame);

// The frame of the benchmark's size.
const TFrameBitmap& Frame(const benchmark::State& state) { return CameraFrames.Of(state); }

// A file name of its own per size, so sizes never share a file.
std::string SizedName(const benchmark::State& state, const std::string& name) {
    // For sizes 1280 and 720 and the name "w.jpg" this gives "1280x720-w.jpg".
    return std::to_string(state.range(0)) + "x" + std::to_string(state.range(1)) + "-" + name;
}

// Arguments go in field order, so Settings(60, 1, 0, 4) means quality 60, reduction 1, dither 0
// and BMP pixel format 4.
TImageWriteSettings Settings(int quality, int reduction, int dither, int bmp) {
    TImageWriteSettings s;
    s.Quality = quality;
    s.GifReduction = reduction;
    s.GifDither = dither;
    s.BmpPixelFormat = bmp;
    return s;
}

void WriteFile(benchmark::State& state, const std::string& name, TImageFormat format, const TImageWriteSettings& s) {
    const std::string path = ScratchFolder() + "/" + SizedName(state, name);
    uint64_t length = 0;
    // Every iteration writes the same path, replacing the previous file; only the last iteration's
    // length is kept.
    for (auto _ : state) length = WriteImageFile(path, Frame(state), format, s);
    // Reports the size of one written file, not a total over iterations.
    state.counters["bytes"] = static_cast<double>(length);
}

void ReadFile(benchmark::State& state, const std::string& name, TImageFormat format, const TImageWriteSettings& s) {
    // The "read-" prefix keeps a reader's file apart from any writer's file of the same size.
    const std::string path = ScratchFolder() + "/read-" + SizedName(state, name);
    // Written once before timing, so the loop measures loading alone.
    WriteImageFile(path, Frame(state), format, s);
    for (auto _ : state) {
        TPictureLoadResult r = LoadPictureExactExtension(path);
        // The error string is handed to the framework, which marks the run as failed.
        if (!r.Ok) state.SkipWithError(r.Error.c_str());
        benchmark::DoNotOptimize(r);
    }
}

// Each frame size with dithering 0 (Nearest) and 1 (FloydSteinberg).
void FrameSizesAndDither(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgNames({"w", "h", "dither"});
    // Three sizes times two dither modes give six runs, e.g. {1920, 1080, 1}.
    for (const auto& size : {std::pair{352, 288}, std::pair{1280, 720}, std::pair{1920, 1080}})
        for (int dither : {0, 1}) benchmark->Args({size.first, size.second, dither});
}
}  // namespace

// ---- the writers, file included (temporary file and rename) ----

static void BM_WriteJpeg(benchmark::State& state) { WriteFile(state, "w.jpg", TImageFormat::Jpeg, Settings(60, 1, 0, 4)); }
BENCHMARK(BM_WriteJpeg)->Apply(FrameSizes);

static void BM_WritePng(benchmark::State& state) { WriteFile(state, "w.png", TImageFormat::Png, {}); }
BENCHMARK(BM_WritePng)->Apply(FrameSizes);

// Third argument 0: Nearest, 1: FloydSteinberg.
static void BM_WriteGifOptimal(benchmark::State& state) {
    // The dither mode comes from the third argument that FrameSizesAndDither adds.
    WriteFile(state, "w.gif", TImageFormat::Gif, Settings(60, 1, static_cast<int>(state.range(2)), 4));
}
BENCHMARK(BM_WriteGifOptimal)->Apply(FrameSizesAndDither);

static void BM_WriteBmp24(benchmark::State& state) { WriteFile(state, "w.bmp", TImageFormat::Bmp, Settings(60, 1, 0, 4)); }
BENCHMARK(BM_WriteBmp24)->Apply(FrameSizes);

static void BM_WriteWmf24(benchmark::State& state) { WriteFile(state, "w.wmf", TImageFormat::Wmf, Settings(60, 1, 0, 4)); }
BENCHMARK(BM_WriteWmf24)->Apply(FrameSizes);

// ---- encoders into memory, and the libraries called directly ----

static void BM_EncodeJpeg(benchmark::State& state) {
    // Encodes into memory only; set beside BM_WriteJpeg, it shows what the file and rename cost.
    for (auto _ : state) benchmark::DoNotOptimize(EncodeJpeg(Frame(state), 60));
}
BENCHMARK(BM_EncodeJpeg)->Apply(FrameSizes);

// libjpeg with the same settings: defaults, quality 60 baseline, BGR input,
// into memory.
static void BM_LibjpegDirect(benchmark::State& state) {
    const TFrameBitmap& frame = Frame(state);
    for (auto _ : state) {
        jpeg_compress_struct cinfo;
        jpeg_error_mgr errors;
        // The error manager must be attached before jpeg_create_compress, which reports through
        // it.
        cinfo.err = jpeg_std_error(&errors);
        jpeg_create_compress(&cinfo);
        unsigned char* buffer = nullptr;
        unsigned long size = 0;
        // libjpeg allocates and grows the output buffer itself; it is released by std::free once
        // the compressor is destroyed.
        jpeg_mem_dest(&cinfo, &buffer, &size);
        cinfo.image_width = frame.Width();
        cinfo.image_height = frame.Height();
        cinfo.input_components = 3;
        // The libjpeg-turbo BGR input space lets rows be handed over as the frame stores them,
        // without reordering bytes.
        cinfo.in_color_space = JCS_EXT_BGR;
        // jpeg_set_defaults reads in_color_space, so it must come after the colour space is set.
        jpeg_set_defaults(&cinfo);
        // TRUE limits the quantisation tables to baseline values.
        jpeg_set_quality(&cinfo, 60, TRUE);
        jpeg_start_compress(&cinfo, TRUE);
        while (cinfo.next_scanline < cinfo.image_height) {
            // libjpeg takes non-const rows but only reads input rows; each call consumes one row
            // and advances next_scanline.
            JSAMPROW row = const_cast<JSAMPLE*>(frame.Row(static_cast<int>(cinfo.next_scanline)));
            jpeg_write_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_compress(&cinfo);
        jpeg_destroy_compress(&cinfo);
        // size is final only after jpeg_finish_compress.
        benchmark::DoNotOptimize(size);
        std::free(buffer);
    }
}
BENCHMARK(BM_LibjpegDirect)->Apply(FrameSizes);

static void BM_EncodePng(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(EncodePng(Frame(state)));
}
BENCHMARK(BM_EncodePng)->Apply(FrameSizes);

// libpng with the same settings: RGB 8 bits, level 7, Sub filter, BGR input,
// into a growing buffer.
static void BM_LibpngDirect(benchmark::State& state) {
    const TFrameBitmap& frame = Frame(state);
    for (auto _ : state) {
        std::vector<uint8_t> out;
        // A starting capacity only; the vector still grows if the encoded file is larger.
        out.reserve(static_cast<size_t>(frame.Width()) * frame.Height() + 1024);
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        // The write callback appends each chunk libpng produces to out, found through the io
        // pointer; the flush callback has nothing to flush in memory.
        png_set_write_fn(
            png, &out,
            [](png_structp p, png_bytep data, png_size_t length) {
                auto* o = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
                o->insert(o->end(), data, data + length);
            },
            [](png_structp) {});
        png_set_IHDR(png, info, frame.Width(), frame.Height(), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_compression_level(png, 7);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
        png_write_info(png, info);
        // Set after png_write_info so rows given in B, G, R order are written as RGB.
        png_set_bgr(png);
        for (int y = 0; y < frame.Height(); ++y) png_write_row(png, const_cast<png_bytep>(frame.Row(y)));
        png_write_end(png, info);
        // Frees both the write and info structures and nulls the pointers.
        png_destroy_write_struct(&png, &info);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_LibpngDirect)->Apply(FrameSizes);

// Third argument 0: Nearest, 1: FloydSteinberg.
static void BM_EncodeGifOptimal(benchmark::State& state) {
    // Any nonzero third argument selects Floyd-Steinberg.
    const TDitherMode mode = state.range(2) ? TDitherMode::FloydSteinberg : TDitherMode::Nearest;
    for (auto _ : state) benchmark::DoNotOptimize(EncodeGif(Frame(state), TGifReduction::Optimal, mode));
}
BENCHMARK(BM_EncodeGifOptimal)->Apply(FrameSizesAndDither);

// The GIF writer as the snapshot cycle runs it with "Optimal" and
// Floyd-Steinberg, into memory like the giflib path below.
static void BM_WriteGif(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(EncodeGif(Frame(state), TGifReduction::Optimal, TDitherMode::FloydSteinberg));
}
BENCHMARK(BM_WriteGif)->Apply(FrameSizes);

// giflib's own path: colour planes, GifQuantizeBuffer (median cut to 256,
// mapping without diffusion), then its LZW into memory.
static void BM_GiflibQuantizeAndLzw(benchmark::State& state) {
    const TFrameBitmap& frame = Frame(state);
    const int width = frame.Width(), height = frame.Height();
    const size_t pixels = static_cast<size_t>(width) * height;
    for (auto _ : state) {
        // The four planes are allocated inside the loop, so their cost is part of the timed giflib
        // path.
        std::vector<GifByteType> red(pixels), green(pixels), blue(pixels), indices(pixels);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uint8_t* p = frame.Row(y) + x * 3;
                const size_t i = static_cast<size_t>(y) * width + x;
                // Frame pixels are stored as B, G, R, hence the reversed plane order.
                blue[i] = p[0];
                green[i] = p[1];
                red[i] = p[2];
            }
        // Passed by pointer: the quantiser reads the wanted number of colours from it.
        int colours = 256;
        GifColorType map[256];
        GifQuantizeBuffer(width, height, &colours, red.data(), green.data(), blue.data(), indices.data(), map);
        ColorMapObject* colourMap = GifMakeMapObject(256, map);
        std::vector<uint8_t> out;
        out.reserve(pixels / 2);
        int error = 0;
        GifFileType* gif = EGifOpen(
            &out,
            [](GifFileType* g, const GifByteType* data, int length) {
                auto* o = static_cast<std::vector<uint8_t>*>(g->UserData);
                o->insert(o->end(), data, data + length);
                return length;
            },
            &error);
        // Eight bits of colour resolution, background index 0, and the quantised map as the global
        // colour map.
        EGifPutScreenDesc(gif, width, height, 8, 0, colourMap);
        // Not interlaced and with no local map, so the image uses the screen's map.
        EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr);
        // Row y of the index plane starts at y x width.
        for (int y = 0; y < height; ++y) EGifPutLine(gif, indices.data() + static_cast<size_t>(y) * width, width);
        EGifCloseFile(gif, &error);
        // The map is freed only after the file has been closed.
        GifFreeMapObject(colourMap);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_GiflibQuantizeAndLzw)->Apply(FrameSizes);

// ---- the readers, file included ----

static void BM_ReadJpeg(benchmark::State& state) { ReadFile(state, "r.jpg", TImageFormat::Jpeg, Settings(60, 1, 0, 4)); }
BENCHMARK(BM_ReadJpeg)->Apply(FrameSizes);
static void BM_ReadPng(benchmark::State& state) { ReadFile(state, "r.png", TImageFormat::Png, {}); }
BENCHMARK(BM_ReadPng)->Apply(FrameSizes);
// The GIF reader is given a file written with Floyd-Steinberg dithering, as the snapshot cycle
// writes it.
static void BM_ReadGif(benchmark::State& state) { ReadFile(state, "r.gif", TImageFormat::Gif, Settings(60, 1, 1, 4)); }
BENCHMARK(BM_ReadGif)->Apply(FrameSizes);
static void BM_ReadBmp24(benchmark::State& state) { ReadFile(state, "r.bmp", TImageFormat::Bmp, Settings(60, 1, 0, 4)); }
BENCHMARK(BM_ReadBmp24)->Apply(FrameSizes);
static void BM_ReadWmf24(benchmark::State& state) { ReadFile(state, "r.wmf", TImageFormat::Wmf, Settings(60, 1, 0, 4)); }
BENCHMARK(BM_ReadWmf24)->Apply(FrameSizes);
