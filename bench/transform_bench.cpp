// One 8192-point transform: the plain scalar transform against FFTW's
// Hartley and real-to-complex transforms of the same size (each kernel set's
// own transform: kernel_bench.cpp).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/fftw_hop.h"
#include "bench/transform_bench.h"
#include "support/plain_engine.h"

namespace {

// The sine table is built once, before timing starts. Each timed iteration includes
// timeTransform's copy of the input, so all three figures carry that same cost.
void BM_Transform_Plain(benchmark::State& state) {
    std::vector<double> sine(kWindowSize), work(kWindowSize);
    buildSineTable(sine.data(), kWindowSize);
    timeTransform(state, [&](double* x) { plainHartleyTransform(x, kWindowSize, sine.data()); }, work.data());
}

void BM_Transform_FftwDht(benchmark::State& state) {
    double* work = static_cast<double*>(fftw_malloc(sizeof(double) * kWindowSize));
    // FFTW's new-array execute calls need arrays aligned like the planned ones and the same
    // in-place or out-of-place use, hence fftw_malloc instead of a vector here.
    const fftw_plan plan = fftwPlans().hartley;
    timeTransform(state, [&](double* x) { fftw_execute_r2r(plan, x, x); }, work);
    fftw_free(work);
}

void BM_Transform_FftwR2c(benchmark::State& state) {
    double* work = static_cast<double*>(fftw_malloc(sizeof(double) * kWindowSize));
    // A real transform of N points has N/2 + 1 distinct complex bins: 4097 for 8192.
    auto* bins = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * (kHalfWindow + 1)));
    const fftw_plan plan = fftwPlans().realToComplex;
    timeTransform(state, [&](double* x) { fftw_execute_dft_r2c(plan, x, bins); }, work);
    fftw_free(bins);
    fftw_free(work);
}

}  // namespace

BENCHMARK(BM_Transform_Plain);
BENCHMARK(BM_Transform_FftwDht);
BENCHMARK(BM_Transform_FftwR2c);
