// One stamp in the scripts that need fallback fonts and shaping, against the
// Latin stamp of BM_Stamp: laying out, and laying out with drawing. The first
// round pays for fontconfig's list and the faces once; every later one
// finds them cached, as each snapshot after the first does.
#include <benchmark/benchmark.h>

#include <string>

#include "OverlayStamp.h"
#include "StampFont.h"

namespace {
const std::string kLatin = "  20:24:51   15 Jun 2026  Front gate ";
const std::string kScripts =
    "  2026/06/15 20時24分51秒  \xe0\xb8\x9b\xe0\xb8\xa3\xe0\xb8\xb0\xe0\xb8\x95\xe0\xb8\xb9 "  // ประตู
    "\xe0\xa4\xae\xe0\xa5\x81\xe0\xa4\x96\xe0\xa5\x8d\xe0\xa4\xaf "                          // मुख्य
    "\xd8\xa7\xd9\x84\xd8\xa8\xd9\x88\xd8\xa7\xd8\xa8\xd8\xa9 ";                             // البوابة

void BM_StampLayout(benchmark::State& state, const std::string& text) {
    for (auto _ : state) benchmark::DoNotOptimize(LayOutStampText(text).Width);
}
BENCHMARK_CAPTURE(BM_StampLayout, Latin, kLatin);
BENCHMARK_CAPTURE(BM_StampLayout, Scripts, kScripts);

void BM_StampDraw(benchmark::State& state, const std::string& text) {
    TFrameBitmap frame(352, 288, 24);
    for (auto _ : state) {
        benchmark::DoNotOptimize(DrawStamp(frame, text, 3, 272));
        benchmark::ClobberMemory();
    }
}
BENCHMARK_CAPTURE(BM_StampDraw, Latin, kLatin);
BENCHMARK_CAPTURE(BM_StampDraw, Scripts, kScripts);
}  // namespace
