// Timing harness that builds for both targets: natively (x86-64) and as a
// 32-bit Windows program run under wine beside dsp_midsplit.dll. It times
// the engine's processWindow and its kernel set's transform (linked from the
// core, the same code as in the plug-in), the plain scalar copies, the sample
// conversion of one call, and the stream
// through the plug-in's host callback (LoadLibraryA / dlopen). Rounds of the
// measured operations are interleaved and the median round is reported, so
// a burst of load on the machine hits all of them alike.
//
// Output: one "name value" line per figure (microseconds per operation, or
// times real time), read by bench/run.sh, which divides the Windows figures
// by the native ones of the same run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "audio/pcm_kernels.h"
#include "bench/bench_engine.h"
#include "engine/window.h"
#include "support/plain_engine.h"
#include "support/plugin_loader.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Timed {
    const char* name;
    int perRound;                    // operations per round
    std::function<void()> run;       // one operation
    std::vector<double> rounds;      // microseconds per operation
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int roundCount = 31;
    if (argc > 1) roundCount = std::max(1, std::atoi(argv[1]));

    EngineHandle engine = steadyEngine();
    EngineHandle sse2 = steadyEngine();
    useKernels(*sse2, chooseKernels("sse2"));  // the two-lane kernels, whatever this processor has
    EngineHandle plain = steadyEngine();
    std::vector<double> input(kWindowSize), work(kWindowSize);
    for (int k = 0; k < kWindowSize; ++k) input[k] = engine->ring[k].left;

    PluginLibrary library = loadPlugin(pluginPath());
    if (!library.header) {
        std::fprintf(stderr, "cannot load the plug-in %s\n", pluginPath());
        return 1;
    }
    HostStream stream576(library.header, 576);
    HostStream stream1024(library.header, 1024);  // same module, same engine: run alternately is fine
    HostStream* streams[] = {&stream576, &stream1024};

    std::vector<Timed> timed;
    timed.push_back({"hop_engine_us", 20, [&] { runHop(*engine, processWindow); }, {}});
    timed.push_back({"hop_engine_sse2_us", 20, [&] { runHop(*sse2, processWindow); }, {}});
    timed.push_back({"hop_plain_us", 20, [&] { runHop(*plain, plainProcessWindow); }, {}});
    timed.push_back({"transform_engine_us", 40,
                     [&] {
                         std::memcpy(work.data(), input.data(), sizeof(double) * kWindowSize);
                         cleanAvxState();
                         engine->kernels->transform(*engine, work.data(), work.data());
                     },
                     {}});
    timed.push_back({"transform_plain_us", 40,
                     [&] {
                         std::memcpy(work.data(), input.data(), sizeof(double) * kWindowSize);
                         cleanAvxState();
                         plainHartleyTransform(work.data(), kWindowSize, plainTables().sineTable);
                     },
                     {}});

    // The conversion a 1024-frame call makes, both ways (16-bit stereo), with
    // the loops the engine chose.
    const PcmKernels& pcm = *engine->kernels->pcm;
    const std::vector<int16_t> pcmInput = pcmNoise(1024, 9);
    std::vector<int16_t> pcmOutput(pcmInput.size());
    std::vector<StereoFrame> pcmFrames(1024);
    timed.push_back({"pcm16_call_conversion_us", 40,
                     [&] {
                         pcm.read[1](reinterpret_cast<const uint8_t*>(pcmInput.data()), &pcmFrames[0].left, 2048);
                         pcm.write[1](&pcmFrames[0].left, reinterpret_cast<uint8_t*>(pcmOutput.data()), 2048);
                     },
                     {}});

    // A call in a format the module passes through (mono): what a call costs
    // without the engine, the lock and the call itself.
    winampDSPModule* center = stream576.module;
    std::vector<int16_t> mono(576);
    timed.push_back({"passthrough_call_us", 20,
                     [&] { center->ModifySamples(center, mono.data(), 576, 16, 1, kBenchRate); }, {}});

    // Streams: whole calls (for x realtime) and the window-completing calls.
    std::vector<double> streamRounds[2], frameCallRounds[2], otherCallRounds[2];
    for (int round = 0; round < roundCount; ++round) {
        for (Timed& t : timed) {
            cleanAvxState();
            const auto start = Clock::now();
            for (int i = 0; i < t.perRound; ++i) t.run();
            const std::chrono::duration<double, std::micro> spent = Clock::now() - start;
            t.rounds.push_back(spent.count() / t.perRound);
        }
        for (int s = 0; s < 2; ++s) {
            // Each stream runs with its own call size; Init between them
            // restarts the shared engine, so the warm-up is excluded.
            HostStream& stream = *streams[s];
            stream.module->Init(stream.module);
            stream.inputFrames = 0;
            for (int i = 0; i < 16; ++i) {
                stream.prepare();
                stream.call();
            }
            double total = 0.0, frameCalls = 0.0;
            int calls = 0, frameCallCount = 0;
            while (calls < 64) {
                stream.prepare();
                const bool completes = stream.nextCompletesFrame();
                const auto start = Clock::now();
                stream.call();
                const std::chrono::duration<double, std::micro> spent = Clock::now() - start;
                total += spent.count();
                ++calls;
                if (completes) {
                    frameCalls += spent.count();
                    ++frameCallCount;
                }
            }
            streamRounds[s].push_back((double(calls) * stream.callFrames / kBenchRate) / (total * 1e-6));
            frameCallRounds[s].push_back(frameCalls / frameCallCount);
            otherCallRounds[s].push_back((total - frameCalls) / (calls - frameCallCount));
        }
    }

#if defined(_WIN32)
    std::printf("# win32 DLL build under wine, %d rounds, median round\n", roundCount);
#else
    std::printf("# native build, %d rounds, median round\n", roundCount);
#endif
    std::printf("kernels %s\n", engine->kernels->name);
    std::printf("pcm_kernels %s\n", pcm.name);
    for (const Timed& t : timed) std::printf("%s %.3f\n", t.name, median(t.rounds));
    std::printf("stream576_x_realtime %.1f\n", median(streamRounds[0]));
    std::printf("stream1024_x_realtime %.1f\n", median(streamRounds[1]));
    std::printf("frame_call576_us %.3f\n", median(frameCallRounds[0]));
    std::printf("frame_call1024_us %.3f\n", median(frameCallRounds[1]));
    std::printf("other_call576_us %.3f\n", median(otherCallRounds[0]));
    std::printf("other_call1024_us %.3f\n", median(otherCallRounds[1]));
    return 0;
}
