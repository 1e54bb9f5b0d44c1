// The WebAssembly SIMD128 kernel set (two lanes): the shared pipeline of
// lane_window.h with the two-lane cross pass. Built for wasm with -msimd128.
#include "engine/lane_two_cross.h"
#include "engine/lane_window.h"
#include "engine/simd_wasm.h"

extern const EngineKernels kWasmKernels = LaneKernelSet<Wasm, twoLaneLastPasses<Wasm>, noPreparation>::record("wasm");
