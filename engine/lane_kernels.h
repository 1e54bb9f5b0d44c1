// The extraction window's vector kernels, one set per instruction set, and
// the tables they read. processWindow (frame.cpp) picks the set named by
// EngineState::laneWidth; both give the plain window's output bit for bit.
#pragma once

#include "engine/engine_state.h"

// Lane widths of EngineState::laneWidth.
constexpr int kLanesSse2 = 2;
constexpr int kLanesAvx2 = 4;

// Whether this processor and system run the AVX2 kernels.
bool avx2Supported();

// Clears the upper halves of the AVX registers where the processor has them
// (nothing elsewhere). Legacy SSE instructions run several times slower
// while those halves hold data, as a caller's AVX code may leave them; the
// SSE2 kernels call this first.
void clearAvxUpperHalves();

// Derives the kernels' tables from bitReverse, sineTable and analysisWindow
// (analysisWindowNatural, passSine, passCosine) and chooses laneWidth: AVX2
// where supported, else SSE2. Part of initEngine; no allocation.
void buildLaneTables(EngineState& state);

// Loads the ring at ringPos, transforms, estimates the center per bin (none
// below firstBin, which is at least 1), transforms back and applies the
// synthesis window: centerSpectrum holds the windowed center in natural
// order; leftSpectrum and rightSpectrum the channels' spectra, natural order.
void computeCenterSse2(EngineState& state, int firstBin);
void computeCenterAvx2(EngineState& state, int firstBin);

// Overlap-adds the oldest quarter of centerSpectrum into block (see frame.h).
void overlapAddSse2(EngineState& state, OutputBlock& block);
void overlapAddAvx2(EngineState& state, OutputBlock& block);
