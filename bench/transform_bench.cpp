// One 8192-point transform: the engine's Hartley transform (and the plain
// scalar copy it replaced) against FFTW's Hartley and real-to-complex
// transforms of the same size.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/bench_engine.h"
#include "bench/fftw_hop.h"
#include "engine/hartley.h"
#include "engine/tables.h"
#include "support/plain_engine.h"

namespace {

std::vector<double> noise() {
    std::vector<double> x(kWindowSize);
    unsigned v = 1;
    for (double& s : x) {
        v = v * 1664525u + 1013904223u;
        s = double(int(v >> 8) - (1 << 23)) / 128.0;
    }
    return x;
}

// The transform runs on fresh input each time (a copy of the same noise),
// as in a frame, so values stay in range however many iterations run.
template <class Transform>
void timeTransform(benchmark::State& state, Transform transform, double* work) {
    const std::vector<double> input = noise();
    for (auto _ : state) {
        std::copy(input.begin(), input.end(), work);
        cleanAvxState();
        transform(work);
        benchmark::DoNotOptimize(work[1]);
        benchmark::ClobberMemory();
    }
}

void BM_Transform_Engine(benchmark::State& state) {
    std::vector<double> sine(kWindowSize), work(kWindowSize);
    buildSineTable(sine.data(), kWindowSize);
    timeTransform(state, [&](double* x) { hartleyTransform(x, kWindowSize, sine.data()); }, work.data());
}

void BM_Transform_Plain(benchmark::State& state) {
    std::vector<double> sine(kWindowSize), work(kWindowSize);
    buildSineTable(sine.data(), kWindowSize);
    timeTransform(state, [&](double* x) { plainHartleyTransform(x, kWindowSize, sine.data()); }, work.data());
}

void BM_Transform_FftwDht(benchmark::State& state) {
    double* work = static_cast<double*>(fftw_malloc(sizeof(double) * kWindowSize));
    const fftw_plan plan = fftwPlans().hartley;
    timeTransform(state, [&](double* x) { fftw_execute_r2r(plan, x, x); }, work);
    fftw_free(work);
}

void BM_Transform_FftwR2c(benchmark::State& state) {
    double* work = static_cast<double*>(fftw_malloc(sizeof(double) * kWindowSize));
    auto* bins = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * (kHalfWindow + 1)));
    const fftw_plan plan = fftwPlans().realToComplex;
    timeTransform(state, [&](double* x) { fftw_execute_dft_r2c(plan, x, bins); }, work);
    fftw_free(bins);
    fftw_free(work);
}

}  // namespace

BENCHMARK(BM_Transform_Engine);
BENCHMARK(BM_Transform_Plain);
BENCHMARK(BM_Transform_FftwDht);
BENCHMARK(BM_Transform_FftwR2c);
