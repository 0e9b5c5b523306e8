/*
 * Fuzzes the JPEG decoder with arbitrary bytes through FuzzOneReader's checks.
 */
#include "FuzzReader.h"
#include "JpegReader.h"

FOTELLO_FUZZ_READER(DecodeJpeg)
