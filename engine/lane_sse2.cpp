// The SSE2 kernels (two lanes): the shared pipeline of lane_window.h with the
// cross-lane pass of lane_sse2.h.
#include "engine/lane_window.h"
#include "engine/lane_sse2.h"

#include "engine/lane_kernels.h"

void computeCenterSse2(EngineState& state, int firstBin) {
    clearAvxUpperHalves();
    LaneWindow<Sse2>::computeCenter(state, firstBin, sse2LastPasses);
}

void overlapAddSse2(EngineState& state, OutputBlock& block) {
    clearAvxUpperHalves();
    LaneWindow<Sse2>::overlapAdd(state, block);
}
