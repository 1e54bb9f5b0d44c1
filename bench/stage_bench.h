// Where a hop's time goes: each step of the window's vector pipeline timed on
// its own, for one kernel set (O, with its cross-lane passes). Included by
// one translation unit per instruction set, built with that set's flags.
// A step runs in batches of kBatch on the same data; the data is refreshed
// untimed between batches, so repeated passes never drift to huge values.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>

#include "bench/bench_engine.h"
#include "engine/lane_window.h"

namespace {

constexpr int kBatch = 16;

template <class Step>
void timeStep(benchmark::State& state, EngineState& engine, Step step) {
    double fresh[kWindowSize];
    for (int k = 0; k < kWindowSize; ++k) fresh[k] = engine.ring[k].left * 1e-4;
    for (auto _ : state) {
        std::memcpy(engine.laneWork, fresh, sizeof fresh);
        std::memcpy(engine.leftSpectrum, fresh, sizeof fresh);
        std::memcpy(engine.rightSpectrum, fresh + 1, sizeof fresh - sizeof(double));
        std::memcpy(engine.centerSpectrum, fresh, sizeof fresh);
        cleanAvxState();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kBatch; ++i) step();
        benchmark::ClobberMemory();
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(spent.count() / kBatch);
    }
}

template <class O, class LastPasses>
void registerStages(const std::string& isa, LastPasses lastPasses) {
    using T = LaneTransform<O>;
    using F = LaneWindow<O>;
    static EngineHandle engine = steadyEngine();
    EngineState& e = *engine;
    const std::string prefix = "BM_Stage_" + isa + "/";
    auto add = [&](const std::string& name, auto step) {
        // Each iteration runs kBatch steps but counts as one step's time, so
        // the iterations are capped in time, not in counted time.
        benchmark::RegisterBenchmark((prefix + name).c_str(),
                                     [&e, step](benchmark::State& state) { timeStep(state, e, step); })
            ->UseManualTime()
            ->MinTime(0.2 / kBatch);
    };
    // The window's transform as FFTW computes it, natural order in and out:
    // the bit-reversed load with the first passes, all passes, the last
    // passes back to natural order.
    add("whole_transform", [&e, lastPasses] {
        T::loadSpectrum(e, e.leftSpectrum, e.laneWork);
        T::inLanePasses(e, e.laneWork);
        lastPasses(e.laneWork, e.centerSpectrum, e);
    });
    add("load_window_block_passes_both_channels", [&e] { T::loadChannels(e, e.laneWork, e.centerSpectrum); });
    for (int c = 8; c <= T::M / 2; c *= 2) {
        add("pass_c" + std::to_string(c), [&e, c] { T::generalPass(e.laneWork, c, e.passSine, e.passCosine); });
    }
    for (int c = 8; 2 * c <= T::M / 2; c *= 4) {
        add("pass_pair_c" + std::to_string(c) + "_c" + std::to_string(2 * c),
            [&e, c] { T::passPair(e.laneWork, c, e.passSine, e.passCosine); });
    }
    add("in_lane_passes_after_blocks", [&e] { T::inLanePasses(e, e.laneWork); });
    add("cross_lane_passes", [&e, lastPasses] { lastPasses(e.laneWork, e.centerSpectrum, e); });
    add("bins", [&e] { F::centerBins(e.leftSpectrum, e.rightSpectrum, e.centerSpectrum, 1, kHalfWindow); });
    add("load_spectrum_block_passes", [&e] { T::loadSpectrum(e, e.leftSpectrum, e.laneWork); });
    add("synthesis_window", [&e] { F::synthesisWindow(e); });
    add("overlap_add", [&e] {
        OutputBlock* block = acquireWriteBlock(e);
        F::overlapAdd(e, *block);
        popBlock(e);
    });
}

}  // namespace
