// The AVX2 kernels (four lanes), built with -mavx2 and never with FMA: the
// shared pipeline of lane_window.h with the cross-lane passes of lane_avx2.h.
#include "engine/lane_kernels.h"

#if defined(__AVX2__)
#include "engine/lane_avx2.h"
#include "engine/lane_window.h"

void computeCenterAvx2(EngineState& state, int firstBin) {
    LaneWindow<Avx2>::computeCenter(state, firstBin, avx2LastPasses);
}

void overlapAddAvx2(EngineState& state, OutputBlock& block) { LaneWindow<Avx2>::overlapAdd(state, block); }

// vzeroupper is an AVX instruction (not AVX2): safe wherever AVX is present.
void clearAvxUpperHalves() {
    if (__builtin_cpu_supports("avx")) _mm256_zeroupper();
}

#else
void clearAvxUpperHalves() {}
// Built without AVX2 support in the compiler: never chosen (see lane_tables.cpp).
void computeCenterAvx2(EngineState& state, int firstBin) { computeCenterSse2(state, firstBin); }
void overlapAddAvx2(EngineState& state, OutputBlock& block) { overlapAddSse2(state, block); }
#endif
