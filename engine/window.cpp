// One extraction window: window and transform both channels, estimate per bin
// the share common to both, transform that center back, window it again and
// overlap-add the oldest quarter into a new output block. The arithmetic runs
// in the kernel set engineStart chose (kernels.h); every set computes the
// plain scalar window's values bit for bit.
#include "engine/window.h"

#include "engine/block_queue.h"
#include "engine/kernels.h"

namespace {

constexpr double kBinWidthPerRate = 1.0 / kWindowSize;  // 2^-13, exact

// A window that is done (queued or dropped in the warm-up): a clean one's
// energies become the next window's history.
void commitMaskHistory(EngineState& state) {
    if (state.settings.cleanMask) state.maskLast ^= 1;
    state.maskLastValid = state.settings.cleanMask;
}

}  // namespace

int bassCutoffBin(int sampleRate, double cutoffHz) {
    if (sampleRate <= 0 || !(cutoffHz > 0.0)) {
        return 0;  // no bin width or no cutoff (NaN included): clear nothing
    }
    const double bins = cutoffHz / (sampleRate * kBinWidthPerRate) + 0.5;
    // Rates under 400 Hz put 200 Hz at or past Nyquist: every bin is bass.
    // The cap also keeps the conversion defined for the smallest rates.
    if (bins >= kHalfWindow) {
        return kHalfWindow;
    }
    return static_cast<int>(bins);  // bins >= 0.5, so truncation is the floor
}

bool processWindow(EngineState& state) {
    const EngineKernels& kernels = *state.kernels;
    // Bins outside firstCenterBin .. endCenterBin - 1 carry no center (the
    // band, the bass modes); bin 0 never does.
    kernels.computeCenter(state);
    return queueWindow(state, kernels.overlapAdd);
}

bool queueWindow(EngineState& state, void (*overlapAdd)(EngineState& state, OutputBlock& block)) {
    if (state.warmupWindows > 0) {
        // The older part of the ring still holds the reset's zeros: drop it.
        --state.warmupWindows;
        commitMaskHistory(state);
        state.framesUntilWindow = kHop;
        return true;
    }
    OutputBlock* block = acquireWriteBlock(state);
    if (block == nullptr) {
        return false;
    }
    overlapAdd(state, *block);
    commitMaskHistory(state);
    state.framesUntilWindow = kHop;
    return true;
}

void queueUpmixWindow(EngineState& state, UpmixWindowState& upmix,
                      void (*overlapAdd)(EngineState& state, OutputBlock& block),
                      void (*overlapAddUpmix)(EngineState& state, UpmixWindowState& upmix)) {
    if (state.warmupWindows > 0) {
        --state.warmupWindows;
    } else {
        overlapAdd(state, upmix.center);
        overlapAddUpmix(state, upmix);
    }
    commitMaskHistory(state);
    state.framesUntilWindow = kHop;
}

