// Reference hops built on FFTW, for the benchmarks only: the same extraction
// frame as the engine (same windows, the same coefficient per bin, the same
// overlap-add into a block) computed with FFTW's transforms instead of the
// engine's. Two variants: FFTW's Hartley transform (FFTW_DHT, in place) and
// its real-to-complex / complex-to-real pair. The code around FFTW's calls
// (fftw_glue.h) is built with the flags of the kernel set it is compared
// with. A hop does no planning and no allocation.
#pragma once

#include <fftw3.h>

#include "bench/fftw_glue.h"
#include "engine/engine_state.h"

enum class FftwKind { Hartley, RealComplex };

struct FftwHop {
    FftwKind kind;
    const FftwGlue* glue;
    double* left;          // windowed channels, then (Hartley) their spectra
    double* right;
    double* center;        // center spectrum (Hartley) or signal
    fftw_complex* leftBins;   // RealComplex only: bins 0 .. kHalfWindow
    fftw_complex* rightBins;
    fftw_complex* centerBins;
    double* window;        // the engine's analysis window in natural order
    double* synthesis;     // the engine's synthesis window
    double overlap1[kHop], overlap2[kHop], overlap3[kHop];
    OutputBlock block;
};

// Copies the windows from an initialised engine; the plans are fftwPlans().
// glue: by default the build for the engine's kernel set.
FftwHop* createFftwHop(FftwKind kind, const EngineState& engine, const FftwGlue* glue = nullptr);
void destroyFftwHop(FftwHop* hop);

// One hop over the engine's ring at its ringPos, with its modes and rate.
void runFftwHop(FftwHop& hop, const EngineState& engine);

// FFTW's plans for kWindowSize points, run on any arrays from fftw_malloc:
// hartley in place, realToComplex and complexToReal out of place. Made on
// first use with FFTW_PATIENT; since PATIENT planning on a busy machine may
// settle on a slower plan, each is the fastest of three plannings.
struct FftwPlans {
    fftw_plan hartley;
    fftw_plan realToComplex;
    fftw_plan complexToReal;
};
const FftwPlans& fftwPlans();
