// The engine's lifecycle and settings behind engine.h.
#include "engine/engine.h"

#include <cstdlib>

#include "engine/block_queue.h"
#include "engine/kernels.h"
#include "engine/tables.h"
#include "engine/window.h"

static_assert(sizeof(EngineState) < (1 << 20), "engine.h promises callers a state under 1 MB");

namespace {

StereoFrame sidesOf(StereoFrame in, StereoFrame center) {
    return StereoFrame{in.left - center.left, in.right - center.right};
}

void deriveSettings(EngineState& state) {
    const EngineSettings& s = state.settings;
    int first = 1;  // bin 0 (DC) never carries center
    if (s.bassToSides) {
        const int cutoff = bassCutoffBin(s.sampleRate, s.bassCutoffHz);
        if (cutoff > first) first = cutoff;
    }
    state.firstCenterBin = first;
}

}  // namespace

void engineStart(EngineState& state) {
    initEngine(state);
    state.kernels = &chooseKernels(std::getenv("MIDSPLIT_KERNELS"));
    state.blockCount = 0;  // queued output dropped; allocated blocks stay as spares
    state.readPos = 0;
    state.latencyPadLeft = kEngineLatency;
    deriveSettings(state);
}

void engineStop(EngineState& state) { resetBlockQueue(state); }

void EngineStopper::operator()(EngineState* state) const {
    if (state == nullptr) return;
    engineStop(*state);
    delete state;
}

bool engineReserveBlocks(EngineState& state, int count) { return reserveBlocks(state, count); }

void engineConfigure(EngineState& state, const EngineSettings& settings) {
    state.settings = settings;
    deriveSettings(state);
}

void engineSidesFromCenter(const StereoFrame* input, const StereoFrame* center, StereoFrame* sides, int count) {
    for (int i = 0; i < count; ++i) sides[i] = sidesOf(input[i], center[i]);
}

void engineMix(const StereoFrame* input, const StereoFrame* center, StereoFrame* out, int count, double centerGain,
               double sidesGain) {
    for (int i = 0; i < count; ++i) {
        const StereoFrame c = center[i], s = sidesOf(input[i], c);
        out[i] = StereoFrame{sidesGain * s.left + centerGain * c.left, sidesGain * s.right + centerGain * c.right};
    }
}
