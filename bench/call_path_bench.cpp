// The whole call path per hop, like for like: two 1024-frame calls of 16-bit
// stereo through the plug-in's callback (lock, settings check, conversion in
// and out, one window), against FFTW hops that convert the same 2048 frames
// in and their block out with the same conversion loops. Only the calls are
// timed; refilling the host's buffer between them is not.
//
// With MIDSPLIT_BASELINE_PLUGIN naming another build of the plug-in (say, of
// the commit before a change), BM_CallPathHop_Baseline times that one in the
// same run, interleaved with the rest.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "audio/pcm_kernels.h"
#include "bench/bench_engine.h"
#include "bench/fftw_hop.h"
#include "support/plugin_loader.h"

namespace {

constexpr int kCallFrames = 1024;
constexpr int kSampleBytes = 2;  // 16-bit

PluginLibrary& plugin() {
    static PluginLibrary library = loadPlugin(pluginPath());
    return library;
}

void timeCallPath(benchmark::State& state, winampDSPHeader* header) {
    HostStream stream(header, kCallFrames);
    if (!stream.ok()) {
        state.SkipWithError("plug-in not loaded (set MIDSPLIT_PLUGIN)");
        return;
    }
    for (int i = 0; i < 16; ++i) {  // past the warm-up, on a hop boundary
        stream.prepare();
        stream.call();
    }
    for (auto _ : state) {
        double seconds = 0.0;
        for (int call = 0; call < kHop / kCallFrames; ++call) {
            stream.prepare();
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(stream.call());
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        state.SetIterationTime(seconds);
    }
}

void BM_CallPathHop(benchmark::State& state) { timeCallPath(state, plugin().header); }

// One FFTW hop with its input read from 16-bit PCM into the ring and its
// block written back to 16-bit PCM.
void timeFftwHopWithPcm(benchmark::State& state, FftwKind kind) {
    EngineHandle engine = steadyEngine();
    FftwHop* hop = createFftwHop(kind, *engine);
    const PcmKernels& kernels = *engine->kernels->pcm;
    const std::vector<int16_t> input = pcmNoise(kHop, 5);
    std::vector<int16_t> output(2 * kHop);
    cleanAvxState();
    for (auto _ : state) {
        kernels.read[kSampleBytes - 1](reinterpret_cast<const uint8_t*>(input.data()), &engine->ring[engine->ringPos].left,
                                       2 * kHop);
        runFftwHop(*hop, *engine);
        kernels.write[kSampleBytes - 1](&hop->block.frames[0].left, reinterpret_cast<uint8_t*>(output.data()),
                                        2 * kHop);
        benchmark::DoNotOptimize(output.data());
        engine->ringPos = (engine->ringPos + kHop) % kWindowSize;
    }
    destroyFftwHop(hop);
}

void BM_Hop_FftwDhtPcm16(benchmark::State& state) { timeFftwHopWithPcm(state, FftwKind::Hartley); }
void BM_Hop_FftwR2cPcm16(benchmark::State& state) { timeFftwHopWithPcm(state, FftwKind::RealComplex); }

}  // namespace

BENCHMARK(BM_CallPathHop)->UseManualTime();

void registerBaselineCallPath() {
    const char* path = std::getenv("MIDSPLIT_BASELINE_PLUGIN");
    if (path == nullptr || *path == '\0') return;
    static PluginLibrary baseline = loadPlugin(path);
    benchmark::RegisterBenchmark("BM_CallPathHop_Baseline", [](benchmark::State& state) {
        timeCallPath(state, baseline.header);
    })->UseManualTime();
}
BENCHMARK(BM_Hop_FftwDhtPcm16);
BENCHMARK(BM_Hop_FftwR2cPcm16);
