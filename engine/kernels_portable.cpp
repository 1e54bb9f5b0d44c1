// The portable kernel set: the shared pipeline of lane_window.h over the
// plain C++ two-lane record, so it computes what the two-lane vector sets
// compute, bit for bit, on any processor. Compiled as legacy SSE on x86, so
// it clears the AVX upper state first (a no-op elsewhere, see kernels.h).
#include "engine/lane_two_cross.h"
#include "engine/lane_window.h"
#include "engine/simd_portable.h"

extern const EngineKernels kPortableKernels =
    LaneKernelSet<Portable, twoLaneLastPasses<Portable>, clearAvxUpperHalves>::record("portable");
