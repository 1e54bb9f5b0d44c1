// The extraction window's vector pipeline around the lane transform
// (lane_transform.h), for any vector record (O: engine/simd_*.h): the bin
// loop, the synthesis window and the overlap-add, in natural order, and the
// whole window up to the windowed center; LaneKernelSet makes a kernel record
// (kernels.h) of it. Every step computes, lane by lane, exactly the
// operations of the plain window (tests/support/plain_engine.cpp), with the
// same operands in the same order, so the output bits are the same.
//
// Internal linkage only (see simd_sse2.h): each kernel set gets its own copy.
#pragma once

#include <cmath>

#include "engine/kernels.h"
#include "engine/lane_transform.h"

namespace {

constexpr double kLaneSilenceThreshold = 1e-15;

template <class O>
struct LaneWindow {
    using V = typename O::V;
    using Transform = LaneTransform<O>;
    static constexpr int W = O::kLanes;

    // Per bin j = first .. kHalfWindow - 1 the center of the plain window,
    // written in natural order: center[j] = X + Y, center[N - j] = X - Y.
    // (tSum, oSum, gDiff, wDiff are the plain loop's T, O, G, W.)
    static void centerBins(const double* left, const double* right, double* center, int first) {
        const V threshold = O::set1(kLaneSilenceThreshold), half = O::set1(0.5), one = O::set1(1.0);
        int j = first;
        for (; j + W <= kHalfWindow; j += W) {
            const int mirror = kWindowSize - j - (W - 1);  // lowest of the bins N-j-W+1 .. N-j
            const V a = O::load(left + j), b = O::loadReversed(left + mirror);
            const V c = O::load(right + j), d = O::loadReversed(right + mirror);
            const V ab = O::add(a, b), cd = O::add(c, d), amb = O::sub(a, b), cmd = O::sub(c, d);
            const V tSum = O::add(ab, cd), oSum = O::add(amb, cmd);
            const V gDiff = O::sub(ab, cd), wDiff = O::sub(amb, cmd);
            const V U = O::add(O::mul(oSum, oSum), O::mul(tSum, tSum));
            const typename O::Mask loud = O::greater(U, threshold);
            // Quiet lanes divide by 1 instead of U (their result is dropped),
            // so no lane divides by zero.
            const V ratio = O::div(O::add(O::mul(wDiff, wDiff), O::mul(gDiff, gDiff)), O::select(loud, U, one));
            const V coef = O::keep(loud, O::sub(half, O::mul(half, O::sqrt(ratio))));
            const V X = O::mul(coef, tSum), Y = O::mul(coef, oSum);
            O::store(center + j, O::add(X, Y));
            O::storeReversed(center + mirror, O::sub(X, Y));
        }
        for (; j < kHalfWindow; ++j) centerBin(left, right, center, j);
    }

    static void centerBin(const double* left, const double* right, double* center, int j) {
        const double a = left[j], b = left[kWindowSize - j], c = right[j], d = right[kWindowSize - j];
        const double tSum = (a + b) + (c + d);
        const double oSum = (a - b) + (c - d);
        const double gDiff = (a + b) - (c + d);
        const double wDiff = (a - b) - (c - d);
        const double U = oSum * oSum + tSum * tSum;
        double coef = 0.0;
        if (U > kLaneSilenceThreshold) coef = 0.5 - 0.5 * std::sqrt((wDiff * wDiff + gDiff * gDiff) / U);
        const double X = coef * tSum, Y = coef * oSum;
        center[j] = X + Y;
        center[kWindowSize - j] = X - Y;
    }

    // The transform of a natural-order sequence to natural-order out (which
    // may be natural itself), with laneWork as the lane-layout work area.
    // lastPasses(x, y, state) runs the cross-lane passes on the lane-layout
    // x and writes the natural-order transform to y.
    template <class LastPasses>
    static void transform(EngineState& state, const double* natural, double* out, LastPasses lastPasses) {
        Transform::loadSpectrum(state, natural, state.laneWork);
        Transform::inLanePasses(state, state.laneWork);
        lastPasses(state.laneWork, out, state);
    }

    // The whole window up to the windowed center signal in centerSpectrum
    // (natural order). Bins below first carry no center (first >= 1).
    template <class LastPasses>
    static void computeCenter(EngineState& state, int first, LastPasses lastPasses) {
        double* lanes = state.laneWork;
        // The right channel's lanes borrow centerSpectrum until the bins need it.
        Transform::loadChannels(state, lanes, state.centerSpectrum);
        Transform::inLanePasses(state, lanes);
        lastPasses(lanes, state.leftSpectrum, state);
        Transform::inLanePasses(state, state.centerSpectrum);
        lastPasses(state.centerSpectrum, state.rightSpectrum, state);

        double* center = state.centerSpectrum;
        center[0] = 0.0;           // DC
        center[kHalfWindow] = 0.0;  // Nyquist
        for (int j = 1; j < first; ++j) center[j] = center[kWindowSize - j] = 0.0;
        centerBins(state.leftSpectrum, state.rightSpectrum, center, first);

        transform(state, center, center, lastPasses);
        synthesisWindow(state);
    }

    // centerSpectrum = centerSpectrum * synthesisWindow, in natural order.
    static void synthesisWindow(EngineState& state) {
        for (int k = 0; k < kWindowSize; k += W) {
            O::store(state.centerSpectrum + k,
                     O::mul(O::load(state.centerSpectrum + k), O::load(state.synthesisWindow + k)));
        }
    }

    // The oldest quarter of the windowed center plus the accumulators into
    // the block; the later quarters move one hop down the accumulators.
    static void overlapAdd(EngineState& state, OutputBlock& block) {
        const double* center = state.centerSpectrum;
        const bool outputCenter = state.settings.outputCenter;
        for (int j = 0; j < kHop; j += W) {
            const V C = O::add(O::load(center + j), O::load(state.overlap1 + j));
            V first, second;
            O::duplicate(C, first, second);
            double* out = &block.frames[j].left;
            if (outputCenter) {
                O::store(out, first);
                O::store(out + W, second);
            } else {
                const double* in = &state.ring[state.ringPos + j].left;
                O::store(out, O::sub(O::load(in), first));
                O::store(out + W, O::sub(O::load(in + W), second));
            }
            O::store(state.overlap1 + j, O::add(O::load(center + kHop + j), O::load(state.overlap2 + j)));
            O::store(state.overlap2 + j, O::add(O::load(center + 2 * kHop + j), O::load(state.overlap3 + j)));
            O::store(state.overlap3 + j, O::load(center + 3 * kHop + j));
        }
    }
};

// The kernel record of record O with its cross-lane passes LastPasses.
// Prepare runs first in every entry (clearAvxUpperHalves for the sets whose
// code is legacy SSE on x86, noPreparation for the others).
inline void noPreparation() {}

template <class O, void (*LastPasses)(double*, double*, const EngineState&), void (*Prepare)()>
struct LaneKernelSet {
    static void computeCenter(EngineState& state, int firstBin) {
        Prepare();
        LaneWindow<O>::computeCenter(state, firstBin, LastPasses);
    }
    static void overlapAdd(EngineState& state, OutputBlock& block) {
        Prepare();
        LaneWindow<O>::overlapAdd(state, block);
    }
    static void transform(EngineState& state, const double* natural, double* out) {
        Prepare();
        LaneWindow<O>::transform(state, natural, out, LastPasses);
    }
    static constexpr EngineKernels record(const char* name, const PcmKernels* pcm = &kPcmPortable) {
        return EngineKernels{name, computeCenter, overlapAdd, transform, pcm};
    }
};

}  // namespace
