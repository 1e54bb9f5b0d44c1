// The engine's first, plain scalar transform and extraction window, kept
// unchanged as the bit-exact reference for the kernel sets: the same
// arithmetic in the order the kernels must reproduce, one element at a time,
// over its own sine table and bit reversal (which the kernels never read) and
// the engine state's windows. Used by the unit tests (bit-for-bit
// comparisons) and the benchmarks (the "plain scalar" column).
#pragma once

#include "engine/engine_state.h"

// values[i] = sin(i * (2*pi / count)), i = 0 .. count - 1: windowSine's
// expression (engine/tables.h) for any count.
void buildSineTable(double* values, int count);

// In-place radix-2 decimation-in-time fast Hartley transform.
// values:    count doubles; on entry in bit-reversed order
//            (values[k] = x[reverse(k)]), on return in natural order:
//            values[k] = sum_n x[n] * (cos(2*pi*n*k/count) + sin(2*pi*n*k/count)).
// count:     a power of two, at least 16.
// sineTable: count entries sin(2*pi*i/count); cosines are read a quarter
//            period further on.
// Scaling:   unnormalised; applying it twice (with the bit reversal between)
//            gives count * x.
void plainHartleyTransform(double* values, int count, const double* sineTable);

// The plain engine's own tables, built once. The windows it reads from the
// state, as it always did: in the 32-bit Windows tests a second build of the
// synthesis window in the same process differed from the first in a bit.
struct PlainTables {
    double sineTable[kWindowSize];  // sin(2*pi*i / kWindowSize)
    int bitReverse[kWindowSize];
};
const PlainTables& plainTables();

// Bins of a band cutoff: cutoffHz / (sampleRate / kWindowSize), rounded,
// at most kHalfWindow; 0 without a rate or a cutoff.
int plainCutoffBin(int sampleRate, double cutoffHz);

// processWindow's contract (engine/window.h), computed the plain way: reads
// the ring, ringPos, settings, the steered mask's constants and both windows (the analysis window in the
// bit-reversed order of its loads), writes the three spectra (centerSpectrum:
// the windowed center), the accumulators, the counters and one queued block.
bool plainProcessWindow(EngineState& state);

// The upmix's window (engine/kernels.h, computeUpmix, then
// engine/window.h, queueUpmixWindow), computed the plain way: the center's
// spectra as above, the LFE from the channels' mean, the sides' spectra in
// place of the channels', the direct masks on them, every part transformed
// back (the center windowed), and the parts' hops (the others windowed as
// they are overlap-added).
void plainUpmixWindow(EngineState& state, UpmixWindowState& upmix);
