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

    // Per bin j = first .. end - 1 the center of the plain window, written
    // in natural order: center[j] = X + Y, center[N - j] = X - Y.
    // (tSum, oSum, gDiff, wDiff are the plain loop's T, O, G, W.)
    static void centerBins(const double* left, const double* right, double* center, int first, int end) {
        const V threshold = O::set1(kLaneSilenceThreshold), half = O::set1(0.5), one = O::set1(1.0);
        int j = first;
        for (; j + W <= end; j += W) {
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
        for (; j < end; ++j) centerBin(left, right, center, j);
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

    // The same bins steered (engine_state.h, MaskSteering): the sum and
    // difference along the pan direction, the mask's slope, no coefficient
    // below 0. The plain window's steered loop, lane by lane.
    static void steeredBins(const double* left, const double* right, double* center, int first, int end,
                            const MaskSteering& m) {
        const V threshold = O::set1(kLaneSilenceThreshold), half = O::set1(0.5), one = O::set1(1.0);
        const V zero = O::set1(0.0), sl = O::set1(m.sumLeft), sr = O::set1(m.sumRight), slope = O::set1(m.halfSlope);
        int j = first;
        for (; j + W <= end; j += W) {
            const int mirror = kWindowSize - j - (W - 1);
            const V a = O::load(left + j), b = O::loadReversed(left + mirror);
            const V c = O::load(right + j), d = O::loadReversed(right + mirror);
            const V ab = O::add(a, b), cd = O::add(c, d), amb = O::sub(a, b), cmd = O::sub(c, d);
            const V tSum = O::add(O::mul(sl, ab), O::mul(sr, cd)), oSum = O::add(O::mul(sl, amb), O::mul(sr, cmd));
            const V gDiff = O::sub(O::mul(sr, ab), O::mul(sl, cd)), wDiff = O::sub(O::mul(sr, amb), O::mul(sl, cmd));
            const V U = O::add(O::mul(oSum, oSum), O::mul(tSum, tSum));
            const typename O::Mask loud = O::greater(U, threshold);
            const V ratio = O::div(O::add(O::mul(wDiff, wDiff), O::mul(gDiff, gDiff)), O::select(loud, U, one));
            const V raw = O::sub(half, O::mul(slope, O::sqrt(ratio)));
            const V coef = O::keep(loud, O::keep(O::greater(raw, zero), raw));
            const V X = O::mul(coef, tSum), Y = O::mul(coef, oSum);
            O::store(center + j, O::add(X, Y));
            O::storeReversed(center + mirror, O::sub(X, Y));
        }
        for (; j < end; ++j) steeredBin(left, right, center, j, m);
    }

    static void steeredBin(const double* left, const double* right, double* center, int j, const MaskSteering& m) {
        const double a = left[j], b = left[kWindowSize - j], c = right[j], d = right[kWindowSize - j];
        const double ab = a + b, cd = c + d, amb = a - b, cmd = c - d;
        const double tSum = m.sumLeft * ab + m.sumRight * cd;
        const double oSum = m.sumLeft * amb + m.sumRight * cmd;
        const double gDiff = m.sumRight * ab - m.sumLeft * cd;
        const double wDiff = m.sumRight * amb - m.sumLeft * cmd;
        const double U = oSum * oSum + tSum * tSum;
        double coef = 0.0;
        if (U > kLaneSilenceThreshold) {
            coef = 0.5 - m.halfSlope * std::sqrt((wDiff * wDiff + gDiff * gDiff) / U);
            if (!(coef > 0.0)) coef = 0.0;
        }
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
    // (natural order). Only bins firstCenterBin (>= 1) .. endCenterBin - 1
    // carry center.
    template <class LastPasses>
    static void computeCenter(EngineState& state, LastPasses lastPasses) {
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
        const int first = state.firstCenterBin, end = state.endCenterBin;
        for (int j = 1; j < first; ++j) center[j] = center[kWindowSize - j] = 0.0;
        for (int j = end; j < kHalfWindow; ++j) center[j] = center[kWindowSize - j] = 0.0;
        if (state.steered) {
            steeredBins(state.leftSpectrum, state.rightSpectrum, center, first, end, state.steering);
        } else {
            centerBins(state.leftSpectrum, state.rightSpectrum, center, first, end);
        }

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
    // the block; the later quarters move one hop down the accumulators. The
    // center goes to both channels alike, unless the part is steered or
    // steered windows are still in the right channel's accumulators.
    static void overlapAdd(EngineState& state, OutputBlock& block) {
        if (state.steered || state.rightOverlapWindows > 0) {
            twoChannelOverlapAdd(state, block);
            return;
        }
        const double* center = state.centerSpectrum;
        const bool outputCenter = state.settings.outputCenter;
        for (int j = 0; j < kHop; j += W) {
            const V C = O::add(O::load(center + j), O::load(state.overlap1 + j));
            V first, second;
            O::duplicate(C, first, second);
            storeFrames(state, block, j, outputCenter, first, second);
            O::store(state.overlap1 + j, O::add(O::load(center + kHop + j), O::load(state.overlap2 + j)));
            O::store(state.overlap2 + j, O::add(O::load(center + 2 * kHop + j), O::load(state.overlap3 + j)));
            O::store(state.overlap3 + j, O::load(center + 3 * kHop + j));
        }
    }

    // W frames from j on: the center frames first, second, or the input minus them.
    static void storeFrames(const EngineState& state, OutputBlock& block, int j, bool outputCenter, V first,
                            V second) {
        double* out = &block.frames[j].left;
        if (outputCenter) {
            O::store(out, first);
            O::store(out + W, second);
        } else {
            const double* in = &state.ring[state.ringPos + j].left;
            O::store(out, O::sub(O::load(in), first));
            O::store(out + W, O::sub(O::load(in + W), second));
        }
    }

    // The plain window's two-channel overlap-add: each channel's accumulators
    // take the window at that channel's gain (1 once no longer steered).
    static void twoChannelOverlapAdd(EngineState& state, OutputBlock& block) {
        if (state.rightOverlapWindows == 0) {
            for (int j = 0; j < kHop; j += W) {
                O::store(state.overlapRight1 + j, O::load(state.overlap1 + j));
                O::store(state.overlapRight2 + j, O::load(state.overlap2 + j));
                O::store(state.overlapRight3 + j, O::load(state.overlap3 + j));
            }
        }
        const double* center = state.centerSpectrum;
        const bool outputCenter = state.settings.outputCenter;
        const V gl = O::set1(state.steered ? state.steering.gainLeft : 1.0);
        const V gr = O::set1(state.steered ? state.steering.gainRight : 1.0);
        for (int j = 0; j < kHop; j += W) {
            const V c0 = O::load(center + j), c1 = O::load(center + kHop + j);
            const V c2 = O::load(center + 2 * kHop + j), c3 = O::load(center + 3 * kHop + j);
            const V L = O::add(O::mul(gl, c0), O::load(state.overlap1 + j));
            const V R = O::add(O::mul(gr, c0), O::load(state.overlapRight1 + j));
            V first, second;
            O::interleave(L, R, first, second);
            storeFrames(state, block, j, outputCenter, first, second);
            O::store(state.overlap1 + j, O::add(O::mul(gl, c1), O::load(state.overlap2 + j)));
            O::store(state.overlap2 + j, O::add(O::mul(gl, c2), O::load(state.overlap3 + j)));
            O::store(state.overlap3 + j, O::mul(gl, c3));
            O::store(state.overlapRight1 + j, O::add(O::mul(gr, c1), O::load(state.overlapRight2 + j)));
            O::store(state.overlapRight2 + j, O::add(O::mul(gr, c2), O::load(state.overlapRight3 + j)));
            O::store(state.overlapRight3 + j, O::mul(gr, c3));
        }
        state.rightOverlapWindows = state.steered ? kOverlaps - 1 : state.rightOverlapWindows - 1;
    }
};

// The kernel record of record O with its cross-lane passes LastPasses.
// Prepare runs first in every entry (clearAvxUpperHalves for the sets whose
// code is legacy SSE on x86, noPreparation for the others).
inline void noPreparation() {}

template <class O, void (*LastPasses)(double*, double*, const EngineState&), void (*Prepare)()>
struct LaneKernelSet {
    static void computeCenter(EngineState& state) {
        Prepare();
        LaneWindow<O>::computeCenter(state, LastPasses);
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
