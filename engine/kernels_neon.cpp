// The NEON kernel set (AArch64 AdvSIMD, two lanes): the shared pipeline of
// lane_window.h with the two-lane cross pass.
#include "engine/lane_two_cross.h"
#include "engine/lane_window.h"
#include "engine/simd_neon.h"

extern const EngineKernels kNeonKernels = LaneKernelSet<Neon, twoLaneLastPasses<Neon>, noPreparation>::record("neon");
