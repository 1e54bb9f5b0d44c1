// Steps of the SSE2 kernels, timed one by one (see stage_bench.h).
#include "bench/stage_bench.h"
#include "engine/lane_two_cross.h"
#include "engine/simd_sse2.h"

void registerSse2Stages() { registerStages<Sse2>("sse2", twoLaneLastPasses<Sse2>); }
