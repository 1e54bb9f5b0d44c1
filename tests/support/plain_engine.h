// The engine's first, plain scalar transform and extraction window, kept
// unchanged as the bit-exact reference for the optimised engine: the same
// arithmetic in the order the optimised code must reproduce, one element at
// a time. Used by the unit tests (bit-for-bit comparisons) and the benchmarks
// (the "plain scalar" column). Same contracts as engine/hartley.h and
// engine/window.h; plainProcessWindow reads only the fields the plain engine
// knew (ring, windows, sineTable, bitReverse, modes) and writes the three
// spectra, the accumulators, the counters and one queued block.
#pragma once

#include "engine/engine_state.h"

void plainHartleyTransform(double* values, int count, const double* sineTable);

int plainBassCutoffBin(int sampleRate);

bool plainProcessWindow(EngineState& state);
