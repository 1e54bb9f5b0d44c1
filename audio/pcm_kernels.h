// The sample conversion loops of audio/convert.h, one set per instruction
// set: for each width a reader (PCM to engine-scale doubles) and a writer
// (doubles to PCM), picked once per call from the width, so no loop branches
// on the width or the direction. Every set gives the same bits as the plain
// per-sample rules of pcm_scalar.h, NaN included. The engine's kernel records
// (engine/kernels.h) name the set of their instruction set.
//
// A loop converts `samples` samples in buffer order; pcm and values never
// overlap. Only the bytes of those samples are read or written.
#pragma once

#include <cstddef>
#include <cstdint>

using PcmReader = void (*)(const uint8_t* pcm, double* values, std::ptrdiff_t samples);
using PcmWriter = void (*)(const double* values, uint8_t* pcm, std::ptrdiff_t samples);

struct PcmKernels {
    const char* name;
    PcmReader read[4];   // [bytes per sample - 1]
    PcmWriter write[4];
};

// Plain C++ loops, for any processor.
extern const PcmKernels kPcmPortable;

#if defined(__SSE2__)
// x86. Two doubles a vector; every x86-64 processor, and the 32-bit DLL (-msse2).
extern const PcmKernels kPcmSse2;
// Four doubles a vector; only where the processor runs AVX2.
extern const PcmKernels kPcmAvx2;
#endif

// The set every processor of this build runs: SSE2 on x86, else portable.
const PcmKernels& baselinePcmKernels();
