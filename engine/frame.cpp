// One extraction frame: window and transform both channels, estimate per bin
// the share common to both, transform that center back, window it again and
// overlap-add the oldest quarter into a new output block.
#include "engine/frame.h"

#include <cmath>

#include "engine/block_queue.h"
#include "engine/hartley.h"

namespace {

constexpr double kBinWidthPerRate = 1.0 / kFrameSize;  // 2^-13, exact
constexpr double kBassCutoffHz = 200.0;
constexpr double kSilenceThreshold = 1e-15;            // |L+R|^2 below this carries no center

// Windowed load in bit-reversed order, the order the transform expects.
void loadChannels(EngineState& state) {
    for (int k = 0; k < kFrameSize; ++k) {
        const StereoFrame& in = state.ring[(state.ringPos + state.bitReverse[k]) % kFrameSize];
        state.leftSpectrum[k] = state.analysisWindow[k] * in.left;
        state.rightSpectrum[k] = state.analysisWindow[k] * in.right;
    }
}

// Hartley values a, b (bins j, N - j) give twice the real part (a + b) and
// minus twice the imaginary part (a - b) of Fourier bin j. T, O belong to the
// sum of the channels, G, W to their difference; coef = (1 - |L-R|/|L+R|) / 2
// scales the sum into the center, written bit-reversed for the inverse.
void estimateCenter(EngineState& state, int cutoffBin) {
    state.centerSpectrum[0] = 0.0;  // bin 0 (DC)
    state.centerSpectrum[1] = 0.0;  // bin kHalfFrame (Nyquist)
    for (int j = 1; j < kHalfFrame; ++j) {
        const double a = state.leftSpectrum[j];
        const double b = state.leftSpectrum[kFrameSize - j];
        const double c = state.rightSpectrum[j];
        const double d = state.rightSpectrum[kFrameSize - j];
        const double T = (a + b) + (c + d);
        const double O = (a - b) + (c - d);
        const double G = (a + b) - (c + d);
        const double W = (a - b) - (c - d);
        const double U = O * O + T * T;
        double coef = 0.0;
        if (U > kSilenceThreshold) {
            coef = 0.5 - 0.5 * std::sqrt((W * W + G * G) / U);
        }
        double X = coef * T;
        double Y = coef * O;
        if (state.bassToSides && j < cutoffBin) {
            X = 0.0;
            Y = 0.0;
        }
        state.centerSpectrum[state.bitReverse[j]] = X + Y;
        state.centerSpectrum[state.bitReverse[kFrameSize - j]] = X - Y;
    }
}

// Oldest quarter of this frame plus what the three previous frames left for
// it; the later quarters move one hop down the accumulators.
void overlapAdd(EngineState& state, OutputBlock& block) {
    const double* center = state.centerSpectrum;
    for (int j = 0; j < kHop; ++j) {
        const StereoFrame& in = state.ring[state.ringPos + j];
        const double C = center[j] + state.overlap1[j];
        if (state.outputCenter) {
            block.frames[j] = StereoFrame{C, C};
        } else {
            block.frames[j] = StereoFrame{in.left - C, in.right - C};
        }
        state.overlap1[j] = center[kHop + j] + state.overlap2[j];
        state.overlap2[j] = center[2 * kHop + j] + state.overlap3[j];
        state.overlap3[j] = center[3 * kHop + j];
    }
}

}  // namespace

int bassCutoffBin(int sampleRate) {
    if (sampleRate <= 0) {
        return 0;  // no bin width: clear nothing
    }
    const double bins = kBassCutoffHz / (sampleRate * kBinWidthPerRate) + 0.5;
    // Rates under 400 Hz put 200 Hz at or past Nyquist: every bin is bass.
    // The cap also keeps the conversion defined for the smallest rates.
    if (bins >= kHalfFrame) {
        return kHalfFrame;
    }
    return static_cast<int>(bins);  // bins >= 0.5, so truncation is the floor
}

bool processFrame(EngineState& state) {
    const int cutoffBin = bassCutoffBin(state.sampleRate);

    loadChannels(state);
    hartleyTransform(state.leftSpectrum, kFrameSize, state.sineTable);
    hartleyTransform(state.rightSpectrum, kFrameSize, state.sineTable);
    estimateCenter(state, cutoffBin);
    // The same transform inverts; its factor kFrameSize is cancelled by the
    // 1/kFrameSize inside the analysis window.
    hartleyTransform(state.centerSpectrum, kFrameSize, state.sineTable);
    for (int k = 0; k < kFrameSize; ++k) {
        state.centerSpectrum[k] = state.centerSpectrum[k] * state.synthesisWindow[k];
    }

    if (state.warmupFrames > 0) {
        // The older part of the ring still holds the reset's zeros: drop it.
        --state.warmupFrames;
        state.framesUntilFrame = kHop;
        return true;
    }
    OutputBlock* block = acquireWriteBlock(state);
    if (block == nullptr) {
        return false;
    }
    overlapAdd(state, *block);
    state.framesUntilFrame = kHop;
    return true;
}
