// The tables the kernels read, and the engine reset. The only place in the
// engine that calls trigonometric functions; it runs once per reset.
#include "engine/tables.h"

#include <cmath>

#include "engine/x87_precision.h"

namespace {

// Written out rather than derived, so every build uses the same bits.
constexpr double kTwoPi = 6.283185307179586;

constexpr int kMaxWindowPower = 6;

void buildBitReverse(int* table) {
    for (int j = 0; j < kWindowSize; ++j) {
        int reversed = 0;
        for (int b = 0; b < kWindowBits; ++b) {
            reversed = (reversed << 1) | ((j >> b) & 1);
        }
        table[j] = reversed;
    }
}

// The pass of half-span c reads the twiddles sin and cos(2 pi k / (2c)),
// k = 0 .. c/2 - 1, which are windowSine at multiples of e = kWindowSize / (2c).
void buildPassTwiddles(double* passSine, double* passCosine) {
    for (int c = 8; c <= kHalfWindow; c *= 2) {
        const int e = kWindowSize / (2 * c);
        for (int k = 0; k < c / 2; ++k) {
            passSine[c / 2 + k] = windowSine(k * e);
            passCosine[c / 2 + k] = windowSine(k * e + kWindowSize / 4);
        }
    }
}

}  // namespace

const double meanTable[7] = {0.5,        0.375,        0.3125,       0.2734375,
                             0.24609375, 0.2255859375, 0.20947265625};

double windowSine(int i) { return std::sin(i * (kTwoPi / kWindowSize)); }

void buildRaisedCosineWindow(double* values, int count, double power) {
    for (int i = 0; i < count; ++i) {
        values[i] = (1.0 / count) * std::pow(0.5 * (1.0 - std::cos((i + 0.5) * (kTwoPi / count))), power);
    }
}

void buildSynthesisWindow(double* values, int count, int power) {
    if (power < 0 || power > kMaxWindowPower) {
        return;  // no normalising mean known for that power
    }
    const double scale = (0.5 / meanTable[power]) * count;
    buildRaisedCosineWindow(values, count, power);
    for (int i = 0; i < count; ++i) {
        values[i] = values[i] * scale;
    }
}

void initEngine(EngineState& state) {
    buildBitReverse(state.bitReverse);

    state.framesUntilWindow = kHop;
    state.ringPos = 0;
    state.warmupWindows = kWarmupWindows;
    for (StereoFrame& frame : state.ring) {
        frame = StereoFrame{0.0, 0.0};
    }
    for (int j = 0; j < kHop; ++j) {
        state.overlap1[j] = 0.0;
        state.overlap2[j] = 0.0;
        state.overlap3[j] = 0.0;
        state.overlapRight1[j] = 0.0;
        state.overlapRight2[j] = 0.0;
        state.overlapRight3[j] = 0.0;
    }
    state.rightOverlapWindows = 0;
    state.maskLast = 0;
    state.maskLastValid = false;
    for (int j = 0; j <= kHalfWindow; ++j) {
        state.maskSum[0][j] = state.maskSum[1][j] = 0.0;
        state.maskDiff[0][j] = state.maskDiff[1][j] = 0.0;
        state.maskTilt[0][j] = state.maskTilt[1][j] = 0.0;
    }

    [[maybe_unused]] const X87TablePrecision precision;
    // Its 0.25 and the 1/kWindowSize from the builder normalise the forward
    // and inverse transforms of a window.
    buildRaisedCosineWindow(state.analysisWindowNatural, kWindowSize, 1.0);
    for (int k = 0; k < kWindowSize; ++k) state.analysisWindowNatural[k] *= 0.25;
    buildSynthesisWindow(state.synthesisWindow, kWindowSize, kSynthesisPower);
    buildPassTwiddles(state.passSine, state.passCosine);
}
