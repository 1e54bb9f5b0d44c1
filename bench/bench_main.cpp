// Runs the benchmarks, then prints the ratios between them, all taken from
// this one run (the machines are shared and noisy: only ratios measured side
// by side mean anything). With --benchmark_repetitions the medians are used.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "bench/bench_engine.h"
#include "bench/fftw_hop.h"
#include "engine/window.h"
#include "support/kernel_sets.h"

// main calls these by hand, which lets it skip the AVX sets on a processor that lacks them.
void registerKernelBenchmarks();
void registerFftwGlueHops();
void registerPcmBenchmarks();
void registerBaselineCallPath();
void registerPortableStages();
#if defined(__x86_64__) || defined(__i386__)
void registerSse2Stages();
void registerAvx2Stages();
void registerAvx512Stages();
#elif defined(__aarch64__)
void registerNeonStages();
#endif

namespace {

// The figures kept for one benchmark name. median records that they came from the median
// aggregate, which a single repetition may then not replace.
struct Measured {
    double seconds = 0.0;  // real time per iteration
    std::map<std::string, double> counters;
    bool median = false;
};

// Prints the usual console table and also keeps one result per benchmark name, so that ratios can
// be taken once everything has run. A name that was not measured reads as NaN, which carries
// through a division and shows up in the summary instead of stopping it.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, Measured> results;

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            // Means, deviations and other aggregates are dropped here; stored under the same name,
            // they would overwrite the time.
            if (run.run_type == Run::RT_Aggregate && !median) continue;
            // The key is rebuilt from function name and arguments alone, so the repetitions of a
            // benchmark and their median share one entry.
            std::string name = run.run_name.function_name;  // e.g. BM_Stage_avx2/bins
            if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
            Measured& m = results[name];
            // Without a median the last repetition stays; once a median is stored, only another
            // median replaces it.
            if (m.median && !median) continue;
            m.median = median;
            // The adjusted time is per iteration in the run's own unit. Dividing by units per
            // second gives seconds: 2500 ns / 1e9 = 2.5e-6.
            m.seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            for (const auto& counter : run.counters) m.counters[counter.first] = counter.second.value;
        }
    }

    double time(const std::string& name) const {
        const auto found = results.find(name);
        return found == results.end() ? NAN : found->second.seconds;
    }
    // NaN both for an unknown benchmark and for a known one without this counter.
    double counter(const std::string& name, const std::string& key) const {
        const auto found = results.find(name);
        if (found == results.end()) return NAN;
        const auto value = found->second.counters.find(key);
        return value == found->second.counters.end() ? NAN : value->second;
    }
};

void ratio(const char* what, double value, const char* note = "") {
    std::printf("  %-58s %8.3f  %s\n", what, value, note);
}

// Finds every figure by its name string, so these strings must match the registered benchmark
// names exactly; a renamed benchmark turns its ratios into nan without any error. Filtered-out
// benchmarks show up the same way, except where a NaN test leaves the rows out.
void printSummary(const RatioReporter& r) {
    std::printf("\nRatios from this run (time / time; lower is faster):\n");
    for (const char* isa : {"avx512", "avx2", "sse2", "neon", "portable"}) {
        const std::string windowTransform = std::string("BM_Stage_") + isa + "/whole_transform";
        const std::string label = std::string("window's transform (") + isa + ", natural in and out) / FFTW ";
        if (std::isnan(r.time(windowTransform))) continue;  // no such set here
        ratio((label + "DHT").c_str(), r.time(windowTransform) / r.time("BM_Transform_FftwDht"));
        ratio((label + "r2c").c_str(), r.time(windowTransform) / r.time("BM_Transform_FftwR2c"));
    }
    // The set chosen on this machine stands for "engine" in the transform rows, so those rows
    // compare different code on different processors.
    const std::string chosen = std::string("BM_Transform_Kernels/") + chooseKernels(nullptr).name;
    ratio("transform: engine / FFTW DHT", r.time(chosen) / r.time("BM_Transform_FftwDht"));
    ratio("transform: engine / FFTW r2c", r.time(chosen) / r.time("BM_Transform_FftwR2c"));
    ratio("transform: plain scalar / FFTW DHT", r.time("BM_Transform_Plain") / r.time("BM_Transform_FftwDht"));
    ratio("transform: engine / plain scalar", r.time(chosen) / r.time("BM_Transform_Plain"));
    const char* engineSet = chooseKernels(nullptr).name;
    const std::string engineGlue = fftwGlueFor(engineSet).name;
    std::printf("Anchors: the FFTW r2c/c2r hop (glue built like the engine's %s set: %s), FFTW's three bare\n"
                "transforms of a hop (2 r2c + 1 c2r, nothing else); the DHT hop only as context:\n", engineSet,
                engineGlue.c_str());
    // Targets are only printed beside the ratio; nothing here compares against them.
    const char* r2cTarget = std::string(engineSet) == "avx512" ? "(target <= 0.5)" : "(target <= 0.6 with avx2)";
    ratio("hop: engine / FFTW r2c+c2r hop", r.time("BM_Hop_Engine") / r.time("BM_Hop_FftwR2c"), r2cTarget);
    ratio("hop: engine / FFTW's three bare transforms", r.time("BM_Hop_Engine") / r.time("BM_Hop_FftwBare"),
          "(target <= 0.85)");
    ratio("FFTW's three bare transforms / FFTW r2c+c2r hop", r.time("BM_Hop_FftwBare") / r.time("BM_Hop_FftwR2c"));
    ratio("FFTW r2c+c2r hop: baseline glue / engine's glue", r.time("BM_Hop_FftwR2cGlue/baseline")
          / r.time("BM_Hop_FftwR2c"));
    ratio("hop: engine / FFTW-DHT hop (context)", r.time("BM_Hop_Engine") / r.time("BM_Hop_FftwDht"));
    ratio("hop: plain scalar / FFTW-DHT hop (context)", r.time("BM_Hop_Plain") / r.time("BM_Hop_FftwDht"));
    ratio("hop: engine / plain scalar", r.time("BM_Hop_Engine") / r.time("BM_Hop_Plain"));
    ratio("hop: position and width set / not set", r.time("BM_Hop_EngineSteered") / r.time("BM_Hop_Engine"));
    ratio("hop: position, width, band 150 Hz - 6 kHz / not set",
          r.time("BM_Hop_EngineSteeredBand") / r.time("BM_Hop_Engine"));
    std::printf("Each kernel set (hops and transforms through its record; FFTW hop with the set's glue):\n");
    const std::string portableHop = "BM_Hop_Kernels/portable";
    // Each set is measured against the FFTW hop whose glue fftwGlueFor pairs with it, so the
    // denominator can change from one set to the next. The bare transforms and the plain scalar
    // hop are the same for all of them.
    for (const EngineKernels* set : kernelSets()) {
        const std::string name = set->name;
        const std::string hop = "BM_Hop_Kernels/" + name, transform = "BM_Transform_Kernels/" + name;
        const std::string fftwHop = std::string("BM_Hop_FftwR2cGlue/") + fftwGlueFor(set->name).name;
        // Portable against itself would only print 1.
        if (name != "portable") ratio(("hop: " + name + " / portable").c_str(), r.time(hop) / r.time(portableHop));
        ratio(("hop: " + name + " / FFTW r2c+c2r hop (" + fftwGlueFor(set->name).name + " glue)").c_str(),
              r.time(hop) / r.time(fftwHop));
        ratio(("hop: " + name + " / FFTW's three bare transforms").c_str(), r.time(hop) / r.time("BM_Hop_FftwBare"));
        ratio(("hop: " + name + " / plain scalar").c_str(), r.time(hop) / r.time("BM_Hop_Plain"));
        ratio(("transform: " + name + " / FFTW r2c").c_str(), r.time(transform) / r.time("BM_Transform_FftwR2c"));
    }
    std::printf("Whole call path per hop (two 1024-frame 16-bit calls through the callback):\n");
    ratio("call path / FFTW r2c+c2r hop with the 16-bit conversion", r.time("BM_CallPathHop")
          / r.time("BM_Hop_FftwR2cPcm16"), "(target <= 1.0)");
    ratio("call path / FFTW-DHT hop with the 16-bit conversion", r.time("BM_CallPathHop")
          / r.time("BM_Hop_FftwDhtPcm16"));
    ratio("call path / engine hop (processWindow alone)", r.time("BM_CallPathHop") / r.time("BM_Hop_Engine"));
    std::printf("  call path per hop %.1f us; FFTW r2c hop with conversion %.1f us, without %.1f us\n",
                1e6 * r.time("BM_CallPathHop"), 1e6 * r.time("BM_Hop_FftwR2cPcm16"), 1e6 * r.time("BM_Hop_FftwR2c"));
    // A NaN time means the baseline plug-in was not measured in this run, and both of its rows are
    // left out.
    if (!std::isnan(r.time("BM_CallPathHop_Baseline"))) {
        ratio("call path: this plug-in / the baseline plug-in", r.time("BM_CallPathHop") / r.time("BM_CallPathHop_Baseline"));
        ratio("baseline call path / FFTW r2c+c2r hop with the 16-bit conversion",
              r.time("BM_CallPathHop_Baseline") / r.time("BM_Hop_FftwR2cPcm16"));
    }
    std::printf("Sample conversion of a 1024-frame call, in and out (set / plain per-sample code; us):\n");
    for (const PcmKernels* set : conversionSets()) {
        for (const char* bits : {"8", "16", "24", "32"}) {
            // Adds the times of reading and writing, so the ratio covers the round trip and not
            // the mean of two ratios: 2 + 3 us against a plain 4 + 6 us prints 0.500.
            const auto both = [&](const std::string& name) {
                return r.time("BM_PcmRead/" + name + "/" + bits) + r.time("BM_PcmWrite/" + name + "/" + bits);
            };
            const std::string label = std::string(set->name) + ", " + bits + "-bit";
            std::printf("  %-58s %8.3f  (%.2f us)\n", label.c_str(), both(set->name) / both("plain"),
                        1e6 * both(set->name));
        }
    }
    std::printf("Stream through the host callback, 16-bit stereo at 44.1 kHz:\n");
    for (const char* frames : {"576", "1024"}) {
        const std::string stream = std::string("BM_Stream/") + frames;
        const std::string call = std::string("BM_StreamFrameCall/") + frames;
        // Seconds of audio in one call, the time available to process it: 576 / 44100 is about
        // 13.06 ms, so a window-completing call of 13.06 us prints as 0.100%.
        const double audio = std::atof(frames) / kBenchRate;
        std::printf("  %4s-frame calls: %8.0f x realtime; window-completing call %.1f us = %.3f%% of its %.1f ms\n",
                    frames, r.counter(stream, "x_realtime"), 1e6 * r.time(call), 100.0 * r.time(call) / audio,
                    1e3 * audio);
    }
#ifdef MIDSPLIT_BENCH_LINUX_PLUGINS
    std::printf("Linux plug-ins, float stereo in 1024-frame calls:\n");
    // The plug-in's case 0 is the common denominator of both Mix rows.
    const double center = r.time("BM_LinuxPlugin/center_mix_automated:0");
    ratio("Mix at steady levels / Center", r.time("BM_LinuxPlugin/center_mix_automated:1") / center);
    ratio("Mix with both levels automated every call / Center", r.time("BM_LinuxPlugin/center_mix_automated:2") / center);
    std::printf("Upmix, float stereo in one-hop calls:\n");
    ratio("5.1 upmix hop / center hop", r.time("BM_UpmixHop/center_upmix51:1") / r.time("BM_UpmixHop/center_upmix51:0"));
#endif
}

// The reference hops must compute the engine's center, or the comparison
// means nothing: the blocks of one hop agree to rounding, for every kernel
// set. Returns false when one differs by more than 1e-9 of full scale.
bool checkReferenceHops() {
    // Cleared by the first mismatch and never set again, while the loops go on, so the differences
    // of every set and both FFTW kinds are printed.
    bool agree = true;
    for (const EngineKernels* set : kernelSets()) {
        // A new engine for each set, filled from the same noise seed, so that one set's hop leaves
        // nothing behind for the next.
        EngineHandle engine = steadyEngine(false, true);
        useKernels(*engine, *set);
        processWindow(*engine);
        // Unlike runHop, nothing pops the block or advances the hop here, so the FFTW hops below
        // are handed the engine still at the window it has just processed. The reference points
        // into the engine, which has to outlive the inner loop.
        const OutputBlock& block = *engine->blocks[0];
        for (FftwKind kind : {FftwKind::Hartley, FftwKind::RealComplex}) {
            FftwHop* hop = createFftwHop(kind, *engine);
            runFftwHop(*hop, *engine);
            // Largest absolute difference over both channels, in the engine scale; dividing by
            // 65536 expresses it relative to full scale.
            double worst = 0.0;
            for (int j = 0; j < kHop; ++j) {
                worst = std::fmax(worst, std::fabs(hop->block.frames[j].left - block.frames[j].left));
                worst = std::fmax(worst, std::fabs(hop->block.frames[j].right - block.frames[j].right));
            }
            std::printf("reference hop (%s) vs engine (%s kernels), largest block difference: %.3g of full scale\n",
                        kind == FftwKind::Hartley ? "FFTW DHT" : "FFTW r2c/c2r", set->name, worst / 65536.0);
            // The limit of 1e-9 is about 6.6e-5 in engine units. A worst difference of 6.5536e-6,
            // for example, is 1e-10 of full scale and passes.
            agree = agree && worst / 65536.0 < 1e-9;
            // hop is a raw pointer, so each pass has to release its own before the next kind is
            // created.
            destroyFftwHop(hop);
        }
    }
    return agree;
}

}  // namespace

int main(int argc, char** argv) {
    // --check: the reference check alone (as run under emulation, where
    // timings mean nothing), failing when a kernel set disagrees.
    const bool checkOnly = argc > 1 && std::string(argv[1]) == "--check";
    // Handled before the library sees the arguments, since it would report --check as
    // unrecognised. The flag counts only as the first argument.
    if (checkOnly) return checkReferenceHops() ? 0 : 1;
    // Initialize removes the flags it knows from argv; whatever is left besides the program name
    // ends the run with status 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // In a full run the check only prints its differences: its result is not used, and the timings
    // follow either way.
    checkReferenceHops();
    // All registration has to come before RunSpecifiedBenchmarks, which runs only what is
    // registered by then.
    registerKernelBenchmarks();
    registerFftwGlueHops();
    registerPcmBenchmarks();
    registerBaselineCallPath();
    registerPortableStages();
#if defined(__x86_64__) || defined(__i386__)
    registerSse2Stages();
    // Tested at run time because the build contains these stages whatever processor it runs on,
    // and executing them without the instructions would crash. The AVX-512 stages need both the F
    // and the DQ extension.
    if (__builtin_cpu_supports("avx2")) registerAvx2Stages();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq")) registerAvx512Stages();
#elif defined(__aarch64__)
    registerNeonStages();
#endif
    // Passed as the display reporter it replaces the default one, and its ConsoleReporter base
    // keeps the normal table. It must live until printSummary has read the collected results.
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printSummary(reporter);
    benchmark::Shutdown();
    return 0;
}
