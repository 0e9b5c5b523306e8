#pragma once

// The row kernels of the frame chain come in two builds: plain loops, which
// the compiler vectorises for the baseline processor (SSE2 on x86-64), and
// versions with 32-byte AVX2 lanes, chosen at run time when the processor has
// them. Both give the same bytes; the plain loops also finish the few values
// at the end of a row that do not fill a whole register.
#if defined(__GNUC__) && defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>

#include <cstring>
#include <string_view>

#define FOTELLO_HAVE_AVX2_KERNELS 1
// Compiles one function for AVX2; it must only run when ProcessorHasAvx2().
#define FOTELLO_TARGET_AVX2 __attribute__((target("avx2")))
// The same, where the function also takes bits out of words (BMI2, which the
// processors with AVX2 have); it must only run when UseAvx2Bmi2Kernels(),
// which holds only where that is fast.
#define FOTELLO_TARGET_AVX2_BMI2 __attribute__((target("avx2,bmi2")))
// Lets a plain loop be compiled into both builds.
#define FOTELLO_ALWAYS_INLINE __attribute__((always_inline)) inline

inline bool ProcessorHasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
// Whether the processor's bit extraction (pext) is fast. AMD's processors
// before Zen 3, and Hygon's (built on Zen), run it in microcode at up to
// hundreds of cycles, where the plain kernels are far faster.
inline bool Bmi2IsFast(const char (&vendor)[13], unsigned family) {
    const std::string_view maker(vendor, 12);
    if (maker != "AuthenticAMD" && maker != "HygonGenuine") return true;
    return family >= 0x19;
}
inline bool ProcessorHasBmi2() {
    static const bool has = [] {
        if (!__builtin_cpu_supports("bmi2")) return false;
        unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
        char vendor[13] = {};
        if (!__get_cpuid(0, &eax, &ebx, &ecx, &edx)) return false;
        std::memcpy(vendor, &ebx, 4);
        std::memcpy(vendor + 4, &edx, 4);
        std::memcpy(vendor + 8, &ecx, 4);
        if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
        const unsigned base = (eax >> 8) & 0xF;
        const unsigned family = base == 0xF ? base + ((eax >> 20) & 0xFF) : base;
        return Bmi2IsFast(vendor, family);
    }();
    return has;
}
#else
#define FOTELLO_HAVE_AVX2_KERNELS 0
#define FOTELLO_ALWAYS_INLINE inline

inline bool ProcessorHasAvx2() {
    return false;
}
inline bool ProcessorHasBmi2() {
    return false;
}
#endif

// Whether the AVX2 kernels may run. Tests turn them off to hold the plain
// loops to the same results on processors that have AVX2.
inline bool& Avx2KernelsAllowed() {
    static bool allowed = true;
    return allowed;
}

inline bool UseAvx2Kernels() {
    return Avx2KernelsAllowed() && ProcessorHasAvx2();
}

inline bool UseAvx2Bmi2Kernels() {
    return UseAvx2Kernels() && ProcessorHasBmi2();
}
