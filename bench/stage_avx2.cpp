// Steps of the AVX2 kernels, timed one by one (see stage_bench.h); built
// with -mavx2 -mno-fma like the engine's AVX2 set.
#include "bench/stage_bench.h"
#include "engine/lane_avx2.h"
#include "engine/simd_avx2.h"

void registerAvx2Stages() { registerStages<Avx2>("avx2", avx2LastPasses); }
