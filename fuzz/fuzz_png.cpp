/*
 * Fuzzes the PNG decoder with arbitrary bytes through FuzzOneReader's checks.
 */
#include "FuzzReader.h"
#include "PngReader.h"

FOTELLO_FUZZ_READER(DecodePng)
