// Steps of the AVX-512 kernels, timed one by one (see stage_bench.h); built
// with -mavx512f -mavx512dq -mno-fma like the engine's AVX-512 set.
#include "bench/stage_bench.h"
#include "engine/lane_avx512.h"
#include "engine/simd_avx512.h"

void registerAvx512Stages() { registerStages<Avx512>("avx512", avx512LastPasses); }
