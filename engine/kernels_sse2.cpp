// The SSE2 kernel set (two lanes): the shared pipeline of lane_window.h with
// the two-lane cross pass. Legacy SSE code, so it clears the AVX upper state
// first (see kernels.h).
#include "engine/lane_two_cross.h"
#include "engine/lane_window.h"
#include "engine/simd_sse2.h"

extern const EngineKernels kSse2Kernels =
    LaneKernelSet<Sse2, twoLaneLastPasses<Sse2>, clearAvxUpperHalves>::record("sse2", &kPcmSse2);
