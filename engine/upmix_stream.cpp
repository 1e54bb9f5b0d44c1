// The upmix's stream behind engine.h (UPMIX): the ring and the window of a
// center engine, each window computing the upmix's parts as well, and every
// part delivered a constant kEngineLatency frames late.
#include <algorithm>
#include <initializer_list>
#include <new>

#include "engine/engine.h"
#include "engine/kernels.h"
#include "engine/window.h"

namespace {

// A fifth of the rate at most, as the LFE's filter always held it.
double heldCrossover(double crossoverHz, double rate) {
    const double fifth = rate / 5.0;
    if (!(crossoverHz > 0.0)) return std::min(120.0, fifth);  // NaN and below 0: a bass crossover
    return std::min(crossoverHz, fifth);
}

void runUpmixWindow(EngineState& state, UpmixWindowState& upmix) {
    const EngineKernels& kernels = *state.kernels;
    kernels.computeUpmix(state, upmix);
    queueUpmixWindow(state, upmix, kernels.overlapAdd, kernels.overlapAddUpmix);
}

}  // namespace

UpmixWindowState* engineUpmixCreate() { return new (std::nothrow) UpmixWindowState(); }

void engineUpmixDestroy(UpmixWindowState* upmix) { delete upmix; }

void engineUpmixStart(UpmixWindowState& upmix) {
    for (int k = 0; k < kOverlaps - 1; ++k) {
        std::fill(upmix.directLeftOverlap[k], upmix.directLeftOverlap[k] + kHop, 0.0);
        std::fill(upmix.directRightOverlap[k], upmix.directRightOverlap[k] + kHop, 0.0);
        std::fill(upmix.lfeOverlap[k], upmix.lfeOverlap[k] + kHop, 0.0);
    }
    std::fill(&upmix.center.frames[0], &upmix.center.frames[0] + kHop, StereoFrame{0.0, 0.0});
    std::fill(upmix.directLeftHop, upmix.directLeftHop + kHop, 0.0);
    std::fill(upmix.directRightHop, upmix.directRightHop + kHop, 0.0);
    std::fill(upmix.lfeHop, upmix.lfeHop + kHop, 0.0);
    for (double* statistic : {upmix.ambienceEnergy, upmix.ambienceCrossRe, upmix.ambienceCrossIm})
        std::fill(statistic, statistic + kAmbienceBins, 0.0);
}

void engineUpmixConfigure(UpmixWindowState& upmix, const UpmixWindowSettings& settings) {
    const double rate = settings.sampleRate > 0 ? settings.sampleRate : 44100;
    const double binsPerCrossover = heldCrossover(settings.crossoverHz, rate) * kWindowSize / rate;
    for (int k = 0; k < kWindowSize; ++k) {
        const double x = std::min(k, kWindowSize - k) / binsPerCrossover, x2 = x * x;
        upmix.lfeGain[k] = 1.0 / (1.0 + x2 * x2);
    }
}

void engineProcessUpmix(EngineState& state, UpmixWindowState& upmix, const StereoFrame* input, int numFrames,
                        const UpmixParts& out) {
    for (int i = 0; i < numFrames;) {
        // Up to the next window: the ring's slots pos .. pos + n - 1 lie in
        // one hop, and their frames (kWindowSize old) are the ones the hops'
        // values k .. k + n - 1 belong to.
        const int pos = state.ringPos, k = kHop - state.framesUntilWindow;
        const int n = std::min(numFrames - i, state.framesUntilWindow);
        StereoFrame* slot = state.ring + pos;
        for (int j = 0; j < n; ++j) {
            const StereoFrame frame = input[i + j];
            out.input[i + j] = slot[j];
            slot[j] = frame;
        }
        std::copy(upmix.center.frames + k, upmix.center.frames + k + n, out.center + i);
        std::copy(upmix.directLeftHop + k, upmix.directLeftHop + k + n, out.directLeft + i);
        std::copy(upmix.directRightHop + k, upmix.directRightHop + k + n, out.directRight + i);
        std::copy(upmix.lfeHop + k, upmix.lfeHop + k + n, out.lfe + i);
        state.ringPos = (pos + n) & (kWindowSize - 1);
        state.framesUntilWindow -= n;
        i += n;
        if (state.framesUntilWindow == 0) runUpmixWindow(state, upmix);
    }
}
