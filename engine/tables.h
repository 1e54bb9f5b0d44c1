// Fixed tables and windows of the engine, and the engine reset.
// All trigonometry of the engine happens here, once per reset.
#pragma once

#include "engine/engine_state.h"

// Mean over one period of the raised cosine to the power p + 1, p = 0 .. 6:
// binomial(2p + 2, p + 1) / 4^(p + 1). Normalises a synthesis window of
// power p against the analysis window of power 1.
extern const double meanTable[7];

// values[i] = sin(i * (2*pi / count)), i = 0 .. count - 1.
void buildSineTable(double* values, int count);

// values[i] = (1/count) * (0.5 * (1 - cos((i + 0.5) * (2*pi / count))))^power.
// The half-sample offset makes the window symmetric and never exactly zero.
void buildRaisedCosineWindow(double* values, int count, double power);

// Raised cosine of the given power (0 .. 6) scaled by (0.5 / meanTable[power]) * count,
// so that analysis times synthesis windows overlap-add to unity gain.
void buildSynthesisWindow(double* values, int count, int power);

// Rebuilds bitReverse, sineTable and both windows; resets ringPos,
// framesUntilWindow (kHop), warmupWindows (kWarmupWindows), ring and the
// overlap accumulators. Leaves sampleRate, the mode flags, the work areas and
// the block queue alone. Returns false when the window scratch array cannot
// be allocated; the counters are reset by then and the windows keep their
// previous contents. Either way the vector kernels' tables are derived anew
// from the tables and windows in place (buildLaneTables, lane_kernels.h).
bool initEngine(EngineState& state);
