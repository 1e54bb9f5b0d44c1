// Fixed tables and windows, and the engine reset. The only place in the
// engine that calls trigonometric functions; it runs once per reset.
#include "engine/tables.h"

#include <cmath>
#include <new>

#include "engine/lane_kernels.h"

namespace {

// Written out rather than derived, so every build uses the same bits.
constexpr double kTwoPi = 6.283185307179586;

constexpr int kMaxWindowPower = 6;

// bits = how many times count halves before reaching 1 (13 for kWindowSize).
void buildBitReverse(int* table, int count) {
    int bits = 0;
    for (int n = count; n > 1; n >>= 1) {
        ++bits;
    }
    for (int j = 0; j < count; ++j) {
        int reversed = 0;
        for (int b = 0; b < bits; ++b) {
            reversed = (reversed << 1) | ((j >> b) & 1);
        }
        table[j] = reversed;
    }
}

}  // namespace

const double meanTable[7] = {0.5,        0.375,        0.3125,       0.2734375,
                             0.24609375, 0.2255859375, 0.20947265625};

void buildSineTable(double* values, int count) {
    for (int i = 0; i < count; ++i) {
        values[i] = std::sin(i * (kTwoPi / count));
    }
}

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

bool initEngine(EngineState& state) {
    buildBitReverse(state.bitReverse, kWindowSize);
    buildSineTable(state.sineTable, kWindowSize);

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
    }

    // Its 0.25 and the 1/kWindowSize from the builder normalise the forward
    // and inverse transforms of a window. Built in natural order in place, so
    // no scratch is needed; the bit-reversed copy is a permutation of it.
    double* natural = state.analysisWindowNatural;
    buildRaisedCosineWindow(natural, kWindowSize, 1.0);
    for (int k = 0; k < kWindowSize; ++k) natural[k] *= 0.25;
    for (int k = 0; k < kWindowSize; ++k) {
        state.analysisWindow[k] = natural[state.bitReverse[k]];
    }

    buildSynthesisWindow(state.synthesisWindow, kWindowSize, kSynthesisPower);
    buildLaneTables(state);
    return true;
}
