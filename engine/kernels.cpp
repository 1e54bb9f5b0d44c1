// The choice of kernel set, the CPU detection it rests on, and the AVX
// upper-state handling: the only processor-specific code outside the sets.
#include "engine/kernels.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#define MIDSPLIT_X86 1
#include <immintrin.h>
#endif

// Each set is defined in its own translation unit (kernels_<name>.cpp),
// compiled with that instruction set's flags; the build adds exactly the
// units of the target's architecture.
#if defined(__x86_64__)
extern const EngineKernels kAvx512Kernels;
#endif
#if defined(MIDSPLIT_X86)
extern const EngineKernels kAvx2Kernels;
extern const EngineKernels kSse2Kernels;
#endif
#if defined(__aarch64__)
extern const EngineKernels kNeonKernels;
#endif
#if defined(__wasm_simd128__)
extern const EngineKernels kWasmKernels;
#endif
extern const EngineKernels kPortableKernels;

namespace {

#if defined(MIDSPLIT_X86)
// vzeroupper is an AVX instruction: only this function is compiled for AVX,
// and it runs only where the processor has it.
__attribute__((target("avx"))) void zeroUpperHalves() { _mm256_zeroupper(); }
#endif

}  // namespace

int runnableKernels(const EngineKernels** sets) {
    int count = 0;
#if defined(MIDSPLIT_X86)
    // Checks the processor's flags and that the system saves the AVX (and
    // AVX-512) registers.
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq")) sets[count++] = &kAvx512Kernels;
#endif
    if (__builtin_cpu_supports("avx2")) sets[count++] = &kAvx2Kernels;
    sets[count++] = &kSse2Kernels;  // x86-64 always; the 32-bit DLL requires it
#endif
#if defined(__aarch64__)
    sets[count++] = &kNeonKernels;  // AdvSIMD is part of every AArch64 processor
#endif
#if defined(__wasm_simd128__)
    sets[count++] = &kWasmKernels;  // the module only loads where the engine runs SIMD128
#endif
    sets[count++] = &kPortableKernels;
    return count;
}

const EngineKernels& chooseKernels(const char* forced) {
    const EngineKernels* sets[kMaxKernelSets];
    const int count = runnableKernels(sets);
    for (int i = 0; forced != nullptr && i < count; ++i) {
        if (std::strcmp(sets[i]->name, forced) == 0) return *sets[i];
    }
    return *sets[0];
}

void clearAvxUpperHalves() {
#if defined(MIDSPLIT_X86)
    if (__builtin_cpu_supports("avx")) zeroUpperHalves();
#endif
}
