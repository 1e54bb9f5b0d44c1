// The code of the FFTW reference hops around FFTW's own calls: the windowed
// load, the bin loop and the overlap-add. fftw_glue.cpp is compiled once per
// instruction set the engine's kernel sets use, with that set's flags, so a
// hop is compared with FFTW's hop around code built like its own.
#pragma once

#include <fftw3.h>

struct EngineState;
struct FftwHop;

struct FftwGlue {
    const char* name;  // "baseline", "avx2", "avx512"
    // hop.left, hop.right = the analysis window times the ring's channels.
    void (*loadWindowed)(FftwHop& hop, const EngineState& engine);
    // The center spectrum from the channels' Hartley spectra (in natural
    // order, in hop.left and hop.right) into hop.center.
    void (*hartleyCenter)(FftwHop& hop, int firstBin);
    // The same from their complex bins into hop.centerBins.
    void (*complexCenter)(FftwHop& hop, int firstBin);
    // hop.center times the synthesis window, overlap-added into hop.block.
    void (*overlapAdd)(FftwHop& hop, const EngineState& engine);
};

// The glue built like the kernel set named kernels ("avx512", "avx2"; the
// baseline build for any other), and every build this processor runs.
const FftwGlue& fftwGlueFor(const char* kernels);
int runnableFftwGlues(const FftwGlue** glues);  // at most 3
