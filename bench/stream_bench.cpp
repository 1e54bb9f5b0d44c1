// The whole stream through the host callback of the built plug-in (loaded
// with dlopen, as a player loads it): 16-bit stereo at 44.1 kHz in calls of
// 576 and 1024 frames. Reports how many times faster than real time the
// stream runs, and, for the calls that complete an extraction window (three
// transforms at once), their time against the audio duration of the call.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/bench_engine.h"
#include "support/plugin_loader.h"

namespace {

PluginLibrary& plugin() {
    static PluginLibrary library = loadPlugin(pluginPath());
    return library;
}

// The stream for the benchmark's call size; false (and the benchmark
// skipped) when the plug-in could not be loaded.
bool streamReady(benchmark::State& state, HostStream& stream) {
    if (!stream.ok()) state.SkipWithError("plug-in not loaded (set MIDSPLIT_PLUGIN)");
    return stream.ok();
}

void BM_Stream(benchmark::State& state) {
    HostStream stream(plugin().header, int(state.range(0)));
    if (!streamReady(state, stream)) return;
    for (auto _ : state) {
        stream.prepare();
        benchmark::DoNotOptimize(stream.call());
    }
    const double audioSeconds = double(state.iterations()) * stream.callFrames / kBenchRate;
    state.counters["x_realtime"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
}

// Only the window-completing calls are timed; the calls between them run
// untimed, so the stream stays a real stream.
void BM_StreamFrameCall(benchmark::State& state) {
    HostStream stream(plugin().header, int(state.range(0)));
    if (!streamReady(state, stream)) return;
    for (auto _ : state) {
        while (!stream.nextCompletesFrame()) {
            stream.prepare();
            stream.call();
        }
        stream.prepare();
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(stream.call());
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
    state.counters["call_audio_ms"] = 1000.0 * stream.callFrames / kBenchRate;
}

}  // namespace

BENCHMARK(BM_Stream)->Arg(576)->Arg(1024);
BENCHMARK(BM_StreamFrameCall)->Arg(576)->Arg(1024)->UseManualTime();
