// The engine's lifecycle and settings behind engine.h.
#include "engine/engine.h"

#include <cmath>
#include <cstdlib>

#include "engine/block_queue.h"
#include "engine/kernels.h"
#include "engine/tables.h"
#include "engine/window.h"
#include "engine/x87_precision.h"

static_assert(sizeof(EngineState) < (1 << 20), "engine.h promises callers a state under 1 MB");

namespace {

StereoFrame sidesOf(StereoFrame in, StereoFrame center) {
    return StereoFrame{in.left - center.left, in.right - center.right};
}

constexpr double kQuarterPi = 0.7853981633974483;

// The band's bins: the higher of the two low cutoffs, the high cutoff (none
// past Nyquist), never an end below the start.
void deriveBand(EngineState& state) {
    const EngineSettings& s = state.settings;
    int first = 1;  // bin 0 (DC) never carries center
    if (s.bassToSides) {
        const int cutoff = bassCutoffBin(s.sampleRate, s.bassCutoffHz);
        if (cutoff > first) first = cutoff;
    }
    const int low = bassCutoffBin(s.sampleRate, s.bandLowHz);
    if (low > first) first = low;
    int end = kHalfWindow;
    const int high = bassCutoffBin(s.sampleRate, s.bandHighHz);
    if (high > 0 && high < end) end = high;
    state.firstCenterBin = first;
    state.endCenterBin = end > first ? end : first;
}

void deriveSettings(EngineState& state) {
    deriveBand(state);
    state.steered = maskSteeringFor(state.settings.position, state.settings.width, state.steering);
}

}  // namespace

// Position and width as the mask's constants. At the center the pan weights
// are exactly 1 (the sum and difference of the channels, as the default
// mask forms them), elsewhere the pan law's gains; at width 1 the slope is
// exactly the default mask's.
bool maskSteeringFor(double position, double width, MaskSteering& m) {
    double p = position, w = width;
    if (std::isnan(p)) p = 0.0;
    p = p < -1.0 ? -1.0 : (p > 1.0 ? 1.0 : p);
    if (!(w > 0.0)) w = 1.0;  // NaN, 0 (a zero-filled state) and below: the default
    w = w < kMinWidth ? kMinWidth : (w > kMaxWidth ? kMaxWidth : w);
    [[maybe_unused]] const X87TablePrecision precision;
    double outLeft = 1.0, outRight = 1.0;
    m.sumLeft = m.sumRight = 1.0;
    if (p == -1.0 || p == 1.0) {
        m.sumLeft = p < 0.0 ? 1.0 : 0.0;  // exactly one channel
        m.sumRight = 1.0 - m.sumLeft;
    } else if (p != 0.0) {
        m.sumLeft = std::cos((p + 1.0) * kQuarterPi);
        m.sumRight = std::sin((p + 1.0) * kQuarterPi);
    }
    if (p != 0.0) {
        // The sum is the part's amplitude times |sumLeft, sumRight| = 1 here
        // and sqrt 2 at the center, whose output gains are 1.
        outLeft = 2.0 * m.sumLeft;
        outRight = 2.0 * m.sumRight;
    }
    m.halfSlope = w == 1.0 ? 0.5 : 0.5 / std::tan(w * kQuarterPi);
    m.gainLeft = outLeft;
    m.gainRight = outRight;
    // |sl L + sr R|^2 = (sl^2 + sr^2) (S0 + D0) / 4 + sl sr (S0 - D0) / 2 + (sl^2 - sr^2) X / 2,
    // and the difference sr L - sl R likewise with sl and sr swapped and the cross term negated.
    const double power = (m.sumLeft * m.sumLeft + m.sumRight * m.sumRight) * 0.25;
    const double cross = m.sumLeft * m.sumRight * 0.5;
    const double tilt = (m.sumLeft * m.sumLeft - m.sumRight * m.sumRight) * 0.5;
    m.sumOfSum = power + cross;
    m.sumOfDiff = power - cross;
    m.sumOfTilt = tilt;
    m.diffOfSum = power - cross;
    m.diffOfDiff = power + cross;
    m.diffOfTilt = -tilt;
    return p != 0.0 || w != 1.0;
}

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

const EngineSettings& engineCurrentSettings(const EngineState& state) { return state.settings; }

const char* engineKernelName(const EngineState& state) { return state.kernels ? state.kernels->name : ""; }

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
