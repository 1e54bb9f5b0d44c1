// The tables the kernels read, and the engine reset. All trigonometry of the
// engine happens here, once per reset.
#pragma once

#include "engine/engine_state.h"

// Mean over one period of the raised cosine to the power p + 1, p = 0 .. 6:
// binomial(2p + 2, p + 1) / 4^(p + 1). Normalises a synthesis window of
// power p against the analysis window of power 1.
extern const double meanTable[7];

// values[i] = (1/count) * (0.5 * (1 - cos((i + 0.5) * (2*pi / count))))^power.
// The half-sample offset makes the window symmetric and never exactly zero.
void buildRaisedCosineWindow(double* values, int count, double power);

// Raised cosine of the given power (0 .. 6) scaled by (0.5 / meanTable[power]) * count,
// so that analysis times synthesis windows overlap-add to unity gain.
void buildSynthesisWindow(double* values, int count, int power);

// sin(i * (2*pi / kWindowSize)): the one expression every sine and cosine of
// the transform comes from, so that any table built from it has the same bits.
double windowSine(int i);

// Rebuilds bitReverse, both windows and the pass twiddles; resets ringPos,
// framesUntilWindow (kHop), warmupWindows (kWarmupWindows), ring and the
// overlap accumulators (both channels'). Leaves the settings, the kernel set, the work areas
// and the block queue alone. No allocation; cannot fail.
void initEngine(EngineState& state);
