// Engine set-ups shared by the Google benchmarks and the timing harness:
// an initialised engine in steady state over a ring of reproducible noise
// with a common part, and the host-callback stream driven with 16-bit PCM.
// Header only, standard library only, so that it builds for both targets.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "effects/effect_table.h"
#include "engine/block_queue.h"
#include "engine/engine_state.h"
#include "engine/kernels.h"
#include "support/started_engine.h"
#include "support/window_driver.h"
#include "interfaces/winamp_dsp.h"

constexpr int kBenchRate = 44100;

// Every timed operation starts with clean AVX state. On this kind of machine
// a library memcpy can leave AVX register halves in use, and legacy SSE code
// (the plain scalar engine, the sample conversions, the 32-bit build) then
// runs several times slower until something clears them; the engine's own
// kernels do so themselves. Without this the comparisons would flatter the
// engine by whatever happened to run before.
inline void cleanAvxState() { clearAvxUpperHalves(); }

// A window of half center, half independent noise on each channel, in the
// engine scale.
inline std::vector<StereoFrame> noiseWindow(unsigned seed) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> noise(-32768.0, 32768.0);
    std::vector<StereoFrame> frames(kWindowSize);
    for (StereoFrame& frame : frames) {
        const double common = noise(generator);
        frame = StereoFrame{common + noise(generator), common + noise(generator)};
    }
    return frames;
}

using EngineHandle = StartedEngine;

// An engine past its warm-up, ready to run one extraction window after another
// (the caller pops each finished block so the queue never fills).
inline EngineHandle steadyEngine(bool outputCenter = true, bool bassToSides = false) {
    EngineHandle state = startEngine(kBenchRate, outputCenter, bassToSides);
    writeWindow(*state, noiseWindow(7).data());
    skipWarmup(*state);
    return state;
}

// Runs one hop with window (processWindow or a copy) and recycles its block.
template <class Window>
inline void runHop(EngineState& state, Window window) {
    window(state);
    popBlock(state);
    advanceHop(state);
}

// Reproducible 16-bit stereo PCM for the host callback.
inline std::vector<int16_t> pcmNoise(int frames, unsigned seed) {
    std::mt19937 generator(seed);
    std::uniform_int_distribution<int> sample(-12000, 12000);
    std::vector<int16_t> pcm(size_t(frames) * 2);
    for (size_t i = 0; i < pcm.size(); i += 2) {
        const int common = sample(generator);
        pcm[i] = int16_t(common + sample(generator));
        pcm[i + 1] = int16_t(common + sample(generator));
    }
    return pcm;
}

// The plug-in's "Center" module fed call after call of callFrames frames, as
// a player does: the next call's input is a fresh slice of a long noise
// recording, copied into the call buffer the plug-in rewrites.
struct HostStream {
    winampDSPModule* module = nullptr;
    int callFrames = 0;
    long inputFrames = 0;  // frames fed so far since Init
    std::vector<int16_t> source;
    std::vector<int16_t> buffer;

    HostStream(winampDSPHeader* header, int frames) : callFrames(frames) {
        module = header ? header->getModule(extractionEffectIndex(true, false)) : nullptr;
        if (!module) return;
        module->hwndParent = nullptr;
        module->Init(module);
        source = pcmNoise(1 << 16, 3);
        buffer.resize(size_t(frames) * 2);
    }
    bool ok() const { return module != nullptr; }

    // Whether the next call completes an extraction window: the feed crosses
    // a multiple of kHop input frames.
    bool nextCompletesFrame() const { return (inputFrames % kHop) + callFrames >= kHop; }

    void prepare() {
        const size_t frames = source.size() / 2;
        const size_t start = size_t(inputFrames % long(frames - callFrames));
        std::copy(source.begin() + start * 2, source.begin() + (start + callFrames) * 2, buffer.begin());
        cleanAvxState();
    }
    int call() {
        const int played = module->ModifySamples(module, buffer.data(), callFrames, 16, 2, kBenchRate);
        inputFrames += callFrames;
        return played;
    }
};
