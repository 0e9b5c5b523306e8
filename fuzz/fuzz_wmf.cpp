/*
 * Fuzzes the WMF decoder with arbitrary bytes through FuzzOneReader's checks.
 */
#include "FuzzReader.h"
#include "MetafileReader.h"

FOTELLO_FUZZ_READER(DecodeWmf)
