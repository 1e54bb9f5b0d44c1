// The AVX2 kernel set (four lanes), built with -mavx2 -mno-fma: the shared
// pipeline of lane_window.h with the cross-lane passes of lane_avx2.h.
#include "engine/lane_avx2.h"
#include "engine/lane_window.h"
#include "engine/simd_avx2.h"

extern const EngineKernels kAvx2Kernels = LaneKernelSet<Avx2, avx2LastPasses, noPreparation>::record("avx2", &kPcmAvx2);
