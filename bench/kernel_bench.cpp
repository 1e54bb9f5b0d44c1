// Each kernel set this machine runs, through its record as the engine calls
// it: one whole hop (BM_Hop_Kernels/<set>) and the window's transform, natural
// order in and out (BM_Transform_Kernels/<set>).
#include <string>

#include "bench/transform_bench.h"
#include "engine/window.h"
#include "support/kernel_sets.h"

void registerKernelBenchmarks() {
    for (const EngineKernels* set : kernelSets()) {
        const std::string name = set->name;
        benchmark::RegisterBenchmark(("BM_Hop_Kernels/" + name).c_str(), [set](benchmark::State& state) {
            EngineHandle engine = steadyEngine();
            useKernels(*engine, *set);
            cleanAvxState();
            for (auto _ : state) runHop(*engine, processWindow);
        });
        benchmark::RegisterBenchmark(("BM_Transform_Kernels/" + name).c_str(), [set](benchmark::State& state) {
            EngineHandle engine = steadyEngine();
            std::vector<double> work(kWindowSize);
            timeTransform(state, [&](double* x) { set->transform(*engine, x, x); }, work.data());
        });
    }
}
