// The AVX-512 kernel set (eight lanes), built with -mavx512f -mavx512dq
// -mno-fma: the shared pipeline of lane_window.h with the cross-lane passes
// of lane_avx512.h; the sample conversion of the AVX2 set.
#include "engine/lane_avx512.h"
#include "engine/lane_window.h"
#include "engine/simd_avx512.h"

extern const EngineKernels kAvx512Kernels =
    LaneKernelSet<Avx512, avx512LastPasses, noPreparation>::record("avx512", &kPcmAvx2);
