// The kernel sets this machine runs (engine/kernels.h), best first, for tests
// and benchmarks that compare or time each of them.
#pragma once

#include <vector>

#include "engine/kernels.h"

inline std::vector<const EngineKernels*> kernelSets() {
    const EngineKernels* sets[kMaxKernelSets];
    const int count = runnableKernels(sets);
    return std::vector<const EngineKernels*>(sets, sets + count);
}

// The conversion sets (audio/pcm_kernels.h) those kernel sets name, and the
// portable one, each once.
inline std::vector<const PcmKernels*> conversionSets() {
    const EngineKernels* kernels[kMaxKernelSets];
    const int count = runnableKernels(kernels);
    std::vector<const PcmKernels*> sets = {&kPcmPortable};
    for (int i = 0; i < count; ++i) {
        if (kernels[i]->pcm != &kPcmPortable) sets.push_back(kernels[i]->pcm);
    }
    return sets;
}
