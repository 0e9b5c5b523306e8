/*
 * Fuzzes the BMP decoder with arbitrary bytes through FuzzOneReader's checks.
 */
#include "FuzzReader.h"
#include "BmpReader.h"

FOTELLO_FUZZ_READER(DecodeBmp)
