// Reference hops built on FFTW, for the benchmarks only: the same extraction
// frame as the engine (same windows, the same coefficient per bin, the same
// overlap-add into a block) computed with FFTW's transforms instead of the
// engine's. Two variants: FFTW's Hartley transform (FFTW_DHT, in place) and
// its real-to-complex / complex-to-real pair. Plans are made once with
// FFTW_PATIENT; a hop does no planning and no allocation.
#pragma once

#include <fftw3.h>

#include "engine/engine_state.h"

enum class FftwKind { Hartley, RealComplex };

struct FftwHop {
    FftwKind kind;
    double* left;          // windowed channels, then (Hartley) their spectra
    double* right;
    double* center;        // center spectrum (Hartley) or signal
    fftw_complex* leftBins;   // RealComplex only: bins 0 .. kHalfFrame
    fftw_complex* rightBins;
    fftw_complex* centerBins;
    double* window;        // the engine's analysis window in natural order
    double* synthesis;     // the engine's synthesis window
    fftw_plan forwardLeft, forwardRight, inverse;
    double overlap1[kHop], overlap2[kHop], overlap3[kHop];
    OutputBlock block;
};

// Plans (FFTW_PATIENT, may take seconds the first time) and copies the
// windows from an initialised engine.
FftwHop* createFftwHop(FftwKind kind, const EngineState& engine);
void destroyFftwHop(FftwHop* hop);

// One hop over the engine's ring at its ringPos, with its modes and rate.
void runFftwHop(FftwHop& hop, const EngineState& engine);

// Plans of one transform of kFrameSize points, for the transform benchmarks.
fftw_plan planFftwHartley(double* values);
fftw_plan planFftwRealToComplex(double* in, fftw_complex* out);
