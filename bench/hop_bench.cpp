// One whole hop (load, two transforms, bin loop, inverse, synthesis window,
// overlap-add into a block): the engine's processWindow, the plain scalar
// window, and the two FFTW reference hops, over the same ring.
#include <benchmark/benchmark.h>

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

void BM_Hop_Plain(benchmark::State& state) {
    EngineHandle engine = steadyEngine();
    cleanAvxState();
    for (auto _ : state) runHop(*engine, plainProcessWindow);
}

void timeFftwHop(benchmark::State& state, FftwKind kind) {
    EngineHandle engine = steadyEngine();
    FftwHop* hop = createFftwHop(kind, *engine);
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

}  // namespace

BENCHMARK(BM_Hop_Engine);
BENCHMARK(BM_Hop_Plain);
BENCHMARK(BM_Hop_FftwDht);
BENCHMARK(BM_Hop_FftwR2c);
