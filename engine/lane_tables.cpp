// Tables of the vector kernels, derived from the engine's tables (copies of
// their values, so no new rounding), and the choice of kernel set.
#include "engine/lane_kernels.h"

bool avx2Supported() {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    // Checks the processor's flag and that the system saves the AVX registers.
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

void buildLaneTables(EngineState& state) {
    for (int n = 0; n < kWindowSize; ++n) {
        state.analysisWindowNatural[n] = state.analysisWindow[state.bitReverse[n]];
    }
    // Pass of half-span c reads sineTable at multiples of its stride e; its
    // twiddles k = 0 .. c/2 - 1 go to [c/2 + k], contiguous per pass.
    for (int c = 8; c <= kWindowSize / 2; c *= 2) {
        const int e = kWindowSize / (2 * c);
        for (int k = 0; k < c / 2; ++k) {
            state.passSine[c / 2 + k] = state.sineTable[k * e];
            state.passCosine[c / 2 + k] = state.sineTable[k * e + kWindowSize / 4];
        }
    }
    state.laneWidth = avx2Supported() ? kLanesAvx2 : kLanesSse2;
}
