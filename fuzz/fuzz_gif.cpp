/*
 * Fuzzes the GIF decoder with arbitrary bytes through FuzzOneReader's checks.
 */
#include "FuzzReader.h"
#include "GifReader.h"

FOTELLO_FUZZ_READER(DecodeGif)
