// Timing of one 8192-point transform on fresh input each time (a copy of the
// same noise), as in a window, so values stay in range however many
// iterations run. Shared by the plain, FFTW and kernel-set transforms.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "bench/bench_engine.h"

inline std::vector<double> transformNoise() {
    std::vector<double> x(kWindowSize);
    unsigned v = 1;
    for (double& s : x) {
        v = v * 1664525u + 1013904223u;
        s = double(int(v >> 8) - (1 << 23)) / 128.0;
    }
    return x;
}

template <class Transform>
void timeTransform(benchmark::State& state, Transform transform, double* work) {
    const std::vector<double> input = transformNoise();
    for (auto _ : state) {
        std::copy(input.begin(), input.end(), work);
        cleanAvxState();
        transform(work);
        benchmark::DoNotOptimize(work[1]);
        benchmark::ClobberMemory();
    }
}
