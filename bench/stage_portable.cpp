// Steps of the portable kernels, timed one by one (see stage_bench.h).
#include "bench/stage_bench.h"
#include "engine/lane_two_cross.h"
#include "engine/simd_portable.h"

void registerPortableStages() { registerStages<Portable>("portable", twoLaneLastPasses<Portable>); }
