// Driving the extraction window by hand, for the tests and benchmarks of the
// window and its kernels: what the stream driver (engine/stream_loop.h) does
// around processWindow, without it. Outside the engine, only these write the
// state's fields.
#pragma once

#include <cstring>

#include "engine/engine_state.h"
#include "engine/kernels.h"

// Windows from now on run on these kernels instead of the set engineStart chose.
inline void useKernels(EngineState& state, const EngineKernels& kernels) { state.kernels = &kernels; }

// The window one hop on over the ring as it is is due (a benchmark's
// steady state keeps turning one ring of noise).
inline void advanceHop(EngineState& state) {
    state.ringPos = (state.ringPos + kHop) % kWindowSize;
    state.framesUntilWindow = 0;
}

// The next kHop input frames go into the ring, and the window they complete
// is due.
inline void writeHop(EngineState& state, const StereoFrame* hop) {
    std::memcpy(&state.ring[state.ringPos], hop, sizeof(StereoFrame) * kHop);
    advanceHop(state);
}

// kWindowSize input frames fill the ring of a started engine, and a window
// over exactly them is due.
inline void writeWindow(EngineState& state, const StereoFrame* frames) {
    std::memcpy(state.ring, frames, sizeof(StereoFrame) * kWindowSize);
    state.ringPos = 0;
    state.framesUntilWindow = 0;
}

// No warm-up window left: the next window's output is queued.
inline void skipWarmup(EngineState& state) { state.warmupWindows = 0; }
