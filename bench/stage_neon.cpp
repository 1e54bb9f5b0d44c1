// Steps of the NEON kernels, timed one by one (see stage_bench.h).
#include "bench/stage_bench.h"
#include "engine/lane_two_cross.h"
#include "engine/simd_neon.h"

void registerNeonStages() { registerStages<Neon>("neon", twoLaneLastPasses<Neon>); }
