// The engine's kernel sets: one record of function pointers per instruction
// set, all computing the plain scalar window's values bit for bit (the same
// operations on the same operands in the same order; no fused multiply-add).
// engineStart picks one and stores it in EngineState::kernels; processWindow
// calls through it and never branches on the set.
//
// Sets, best first: "avx512" (x86-64, eight lanes, where the processor and
// the system support AVX-512F and DQ), "avx2" (x86, four lanes, where they
// support AVX2), "sse2" (x86, two lanes), "neon" (AArch64 AdvSIMD, two
// lanes), "wasm" (WebAssembly SIMD128, two lanes, in the browser build),
// "portable" (plain C++, two lanes, everywhere). The environment
// variable MIDSPLIT_KERNELS names a set to use instead of the best (for tests
// and benchmarks); a name unknown or not runnable here is ignored.
//
// CPU detection and the AVX upper-state handling live in kernels.cpp only.
#pragma once

#include "audio/pcm_kernels.h"

struct EngineState;
struct OutputBlock;
struct UpmixWindowState;

struct EngineKernels {
    const char* name;
    // Loads the ring at ringPos, transforms, estimates the center per bin
    // (only in firstCenterBin .. endCenterBin - 1, steered when the state
    // says so), transforms back and applies the synthesis window:
    // centerSpectrum holds the windowed center, leftSpectrum and
    // rightSpectrum the channels' spectra, all in natural order.
    void (*computeCenter)(EngineState& state);
    // Overlap-adds the oldest quarter of centerSpectrum into block and moves
    // the accumulators one hop on (see window.h); a steered part at its
    // output gains, into both channels' accumulators.
    void (*overlapAdd)(EngineState& state, OutputBlock& block);
    // The window's unnormalised Hartley transform, natural order in and out
    // (out may be natural), kWindowSize values; laneWork is its work area.
    // computeCenter's inverse transform; tests and benchmarks call it alone.
    void (*transform)(EngineState& state, const double* natural, double* out);
    // The upmix's window (engine.h, UPMIX): computeCenter's spectra and
    // center, and from the same spectra the LFE (the low pass of the mean
    // of the channels), the sides' spectra X - gain * center / 2 per channel
    // (in leftSpectrum and rightSpectrum), the fronts' share of them (all
    // but the ambience estimate), each part transformed back (upmix's
    // spectra; the center windowed).
    void (*computeUpmix)(EngineState& state, UpmixWindowState& upmix);
    // The oldest quarter of the fronts and the LFE, windowed, plus their
    // accumulators into upmix's hops (the fronts at kUpmixFrontGain), the
    // accumulators one hop on.
    void (*overlapAddUpmix)(EngineState& state, UpmixWindowState& upmix);
    // The sample conversion of the same instruction set.
    const PcmKernels* pcm;
};

constexpr int kMaxKernelSets = 5;

// The sets this processor runs, best first, into sets[0 .. kMaxKernelSets - 1];
// returns how many.
int runnableKernels(const EngineKernels** sets);

// The set named forced when it runs here, else the best one. forced may be null.
const EngineKernels& chooseKernels(const char* forced);

// Clears the upper halves of the AVX registers where the processor has them
// (nothing elsewhere). Legacy SSE code runs several times slower while those
// halves hold data, as a caller's AVX code (a library memcpy) may leave them;
// the sets compiled as legacy SSE call this first. Benchmarks call it too.
void clearAvxUpperHalves();
