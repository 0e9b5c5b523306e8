/*
 * Fuzzes the ICO decoder with arbitrary bytes through FuzzOneReader's checks.
 */
#include "FuzzReader.h"
#include "IcoReader.h"

FOTELLO_FUZZ_READER(DecodeIco)
