#include <gtest/gtest.h>

#include "Avx2Support.h"

#if FOTELLO_HAVE_AVX2_KERNELS
namespace {

// The bit-extraction kernels are kept from processors that run pext in
// microcode, where they would be many times slower than the plain ones.
TEST(ProcessorKernels, BitExtractionOnlyWhereItIsFast) {
    const struct { const char Vendor[13]; unsigned Family; bool Fast; } cases[] = {
        {"GenuineIntel", 0x6, true},    // Haswell and later
        {"AuthenticAMD", 0x15, false},  // Excavator
        {"AuthenticAMD", 0x17, false},  // Zen 1 and 2
        {"HygonGenuine", 0x18, false},  // Dhyana, a Zen 1
        {"AuthenticAMD", 0x19, true},   // Zen 3 and 4
        {"AuthenticAMD", 0x1A, true},   // Zen 5
    };
    for (const auto& c : cases) EXPECT_EQ(Bmi2IsFast(c.Vendor, c.Family), c.Fast) << c.Vendor << " " << c.Family;
}

}  // namespace
#endif
