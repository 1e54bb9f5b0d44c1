// One whole hop (load, two transforms, bin loop, inverse, synthesis window,
// overlap-add into a block): the engine's processWindow (with and without the
// mask's controls set), the plain scalar window, and the two FFTW reference
// hops, over the same ring; the r2c/c2r hop with each build of its glue; and
// FFTW's three transforms of a hop alone, without any code around them.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>

#include "bench/bench_engine.h"
#include "bench/fftw_hop.h"
#include "engine/window.h"
#include "support/plain_engine.h"

namespace {

void BM_Hop_Engine(benchmark::State& state) {
    EngineHandle engine = steadyEngine();
    cleanAvxState();
    for (auto _ : state) runHop(*engine, processWindow);
}

// The same hop with the mask's controls set: a position off the center and a
// width (the steered bins and both channels' accumulators), over every bin
// and within a band.
void timeSteeredHop(benchmark::State& state, double bandLowHz, double bandHighHz) {
    EngineHandle engine = steadyEngine();
    EngineSettings settings = engine->settings;
    settings.position = -0.3;
    settings.width = 0.7;
    settings.bandLowHz = bandLowHz;
    settings.bandHighHz = bandHighHz;
    engineConfigure(*engine, settings);
    cleanAvxState();
    for (auto _ : state) runHop(*engine, processWindow);
}

void BM_Hop_EngineSteered(benchmark::State& state) { timeSteeredHop(state, 0.0, 0.0); }
void BM_Hop_EngineSteeredBand(benchmark::State& state) { timeSteeredHop(state, 150.0, 6000.0); }

void BM_Hop_Plain(benchmark::State& state) {
    EngineHandle engine = steadyEngine();
    cleanAvxState();
    for (auto _ : state) runHop(*engine, plainProcessWindow);
}

void timeFftwHop(benchmark::State& state, FftwKind kind, const FftwGlue* glue = nullptr) {
    EngineHandle engine = steadyEngine();
    FftwHop* hop = createFftwHop(kind, *engine, glue);
    cleanAvxState();
    for (auto _ : state) {
        runFftwHop(*hop, *engine);
        benchmark::DoNotOptimize(hop->block.frames[0]);
        advanceHop(*engine);
    }
    destroyFftwHop(hop);
}

void BM_Hop_FftwDht(benchmark::State& state) { timeFftwHop(state, FftwKind::Hartley); }
void BM_Hop_FftwR2c(benchmark::State& state) { timeFftwHop(state, FftwKind::RealComplex); }

// Two r2c and one c2r on a hop's data, timed alone: c2r destroys its input,
// so the center's bins are restored, untimed, before each hop.
void BM_Hop_FftwBare(benchmark::State& state) {
    EngineHandle engine = steadyEngine();
    FftwHop* hop = createFftwHop(FftwKind::RealComplex, *engine);
    runFftwHop(*hop, *engine);
    hop->glue->loadWindowed(*hop, *engine);
    const FftwPlans& plans = fftwPlans();
    fftw_execute_dft_r2c(plans.realToComplex, hop->left, hop->leftBins);
    fftw_execute_dft_r2c(plans.realToComplex, hop->right, hop->rightBins);
    hop->glue->complexCenter(*hop, 0);
    const size_t binBytes = sizeof(fftw_complex) * (kHalfWindow + 1);
    fftw_complex* saved = static_cast<fftw_complex*>(fftw_malloc(binBytes));
    std::memcpy(saved, hop->centerBins, binBytes);
    for (auto _ : state) {
        std::memcpy(hop->centerBins, saved, binBytes);
        cleanAvxState();
        const auto start = std::chrono::steady_clock::now();
        fftw_execute_dft_r2c(plans.realToComplex, hop->left, hop->leftBins);
        fftw_execute_dft_r2c(plans.realToComplex, hop->right, hop->rightBins);
        fftw_execute_dft_c2r(plans.complexToReal, hop->centerBins, hop->center);
        benchmark::ClobberMemory();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    fftw_free(saved);
    destroyFftwHop(hop);
}

}  // namespace

BENCHMARK(BM_Hop_Engine);
BENCHMARK(BM_Hop_EngineSteered);
BENCHMARK(BM_Hop_EngineSteeredBand);
BENCHMARK(BM_Hop_Plain);
BENCHMARK(BM_Hop_FftwDht);
BENCHMARK(BM_Hop_FftwR2c);
BENCHMARK(BM_Hop_FftwBare)->UseManualTime();

// BM_Hop_FftwR2cGlue/<build>: the r2c/c2r hop with each build of its glue.
void registerFftwGlueHops() {
    const FftwGlue* glues[3];
    const int count = runnableFftwGlues(glues);
    for (int i = 0; i < count; ++i) {
        const FftwGlue* glue = glues[i];
        benchmark::RegisterBenchmark((std::string("BM_Hop_FftwR2cGlue/") + glue->name).c_str(),
                                     [glue](benchmark::State& state) { timeFftwHop(state, FftwKind::RealComplex, glue); });
    }
}
