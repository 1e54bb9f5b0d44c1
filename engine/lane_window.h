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
#include <initializer_list>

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

    // The clean mask's first step: per bin 1 .. kHalfWindow - 1 the energy
    // of the channels' sum S0 = tSum^2 + oSum^2, of their difference D0 =
    // wDiff^2 + gDiff^2 and the tilt X = |L|^2 - |R|^2 (the default mask's
    // terms, engine_state.h's MaskSteering); 0 at DC and Nyquist.
    static void cleanEnergies(const double* left, const double* right, double* sum, double* diff, double* tilt) {
        int j = 1;
        for (; j + W <= kHalfWindow; j += W) {
            const int mirror = kWindowSize - j - (W - 1);
            const V a = O::load(left + j), b = O::loadReversed(left + mirror);
            const V c = O::load(right + j), d = O::loadReversed(right + mirror);
            const V ab = O::add(a, b), cd = O::add(c, d), amb = O::sub(a, b), cmd = O::sub(c, d);
            const V tSum = O::add(ab, cd), oSum = O::add(amb, cmd);
            const V gDiff = O::sub(ab, cd), wDiff = O::sub(amb, cmd);
            O::store(sum + j, O::add(O::mul(oSum, oSum), O::mul(tSum, tSum)));
            O::store(diff + j, O::add(O::mul(wDiff, wDiff), O::mul(gDiff, gDiff)));
            const V ll = O::add(O::mul(ab, ab), O::mul(amb, amb)), rr = O::add(O::mul(cd, cd), O::mul(cmd, cmd));
            O::store(tilt + j, O::sub(ll, rr));
        }
        for (; j < kHalfWindow; ++j) {
            const double a = left[j], b = left[kWindowSize - j], c = right[j], d = right[kWindowSize - j];
            const double ab = a + b, cd = c + d, amb = a - b, cmd = c - d;
            const double tSum = ab + cd, oSum = amb + cmd, gDiff = ab - cd, wDiff = amb - cmd;
            sum[j] = oSum * oSum + tSum * tSum;
            diff[j] = wDiff * wDiff + gDiff * gDiff;
            tilt[j] = (ab * ab + amb * amb) - (cd * cd + cmd * cmd);
        }
        sum[0] = diff[0] = tilt[0] = sum[kHalfWindow] = diff[kHalfWindow] = tilt[kHalfWindow] = 0.0;
    }

    // The energies the clean mask reads: this window's and the last one's.
    struct CleanEnergies {
        const double* sum;
        const double* diff;
        const double* tilt;
        const double* lastSum;
        const double* lastDiff;
        const double* lastTilt;
    };

    // The clean mask's bins: the energies summed over the bin and its
    // neighbours (weights 1, 2, 1) in this window and the last, the sum's
    // and the difference's along the pan direction from them (never below
    // 0), their ratio on the steered slope, no coefficient below 0; applied
    // to this window's sum.
    static void cleanBins(const double* left, const double* right, double* center, int first, int end,
                          const MaskSteering& m, const CleanEnergies& e) {
        const V threshold = O::set1(kLaneSilenceThreshold), half = O::set1(0.5), one = O::set1(1.0);
        const V zero = O::set1(0.0), sl = O::set1(m.sumLeft), sr = O::set1(m.sumRight), slope = O::set1(m.halfSlope);
        const V ss = O::set1(m.sumOfSum), sd = O::set1(m.sumOfDiff), st = O::set1(m.sumOfTilt);
        const V ds = O::set1(m.diffOfSum), dd = O::set1(m.diffOfDiff), dt = O::set1(m.diffOfTilt);
        int j = first;
        for (; j + W <= end; j += W) {
            const V S0 = O::add(smoothed(e.sum, j), smoothed(e.lastSum, j));
            const V D0 = O::add(smoothed(e.diff, j), smoothed(e.lastDiff, j));
            const V X = O::add(smoothed(e.tilt, j), smoothed(e.lastTilt, j));
            const V rawS = O::add(O::add(O::mul(ss, S0), O::mul(sd, D0)), O::mul(st, X));
            const V rawD = O::add(O::add(O::mul(ds, S0), O::mul(dd, D0)), O::mul(dt, X));
            const V D = O::keep(O::greater(rawD, zero), rawD);
            const typename O::Mask loud = O::greater(rawS, threshold);
            const V ratio = O::div(D, O::select(loud, rawS, one));
            const V raw = O::sub(half, O::mul(slope, O::sqrt(ratio)));
            const V coef = O::keep(loud, O::keep(O::greater(raw, zero), raw));
            const int mirror = kWindowSize - j - (W - 1);
            const V a = O::load(left + j), b = O::loadReversed(left + mirror);
            const V c = O::load(right + j), d = O::loadReversed(right + mirror);
            const V ab = O::add(a, b), cd = O::add(c, d), amb = O::sub(a, b), cmd = O::sub(c, d);
            const V tSum = O::add(O::mul(sl, ab), O::mul(sr, cd)), oSum = O::add(O::mul(sl, amb), O::mul(sr, cmd));
            const V Xc = O::mul(coef, tSum), Yc = O::mul(coef, oSum);
            O::store(center + j, O::add(Xc, Yc));
            O::storeReversed(center + mirror, O::sub(Xc, Yc));
        }
        for (; j < end; ++j) {
            const double S0 = smoothedAt(e.sum, j) + smoothedAt(e.lastSum, j);
            const double D0 = smoothedAt(e.diff, j) + smoothedAt(e.lastDiff, j);
            const double X = smoothedAt(e.tilt, j) + smoothedAt(e.lastTilt, j);
            const double S = (m.sumOfSum * S0 + m.sumOfDiff * D0) + m.sumOfTilt * X;
            double D = (m.diffOfSum * S0 + m.diffOfDiff * D0) + m.diffOfTilt * X;
            if (!(D > 0.0)) D = 0.0;
            double coef = 0.0;
            if (S > kLaneSilenceThreshold) {
                coef = 0.5 - m.halfSlope * std::sqrt(D / S);
                if (!(coef > 0.0)) coef = 0.0;
            }
            const double a = left[j], b = left[kWindowSize - j], c = right[j], d = right[kWindowSize - j];
            const double tSum = m.sumLeft * (a + b) + m.sumRight * (c + d);
            const double oSum = m.sumLeft * (a - b) + m.sumRight * (c - d);
            const double Xc = coef * tSum, Yc = coef * oSum;
            center[j] = Xc + Yc;
            center[kWindowSize - j] = Xc - Yc;
        }
    }

    // (e[j - 1] + e[j + 1]) + (e[j] + e[j]), lane by lane and for one bin.
    static V smoothed(const double* e, int j) {
        const V here = O::load(e + j);
        return O::add(O::add(O::load(e + j - 1), O::load(e + j + 1)), O::add(here, here));
    }
    static double smoothedAt(const double* e, int j) { return (e[j - 1] + e[j + 1]) + (e[j] + e[j]); }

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
        centerOfWindow(state, lastPasses);
        transform(state, state.centerSpectrum, state.centerSpectrum, lastPasses);
        windowed(state.centerSpectrum, state.synthesisWindow);
    }

    // The upmix's window (kernels.h): the center's spectra, then the LFE,
    // the sides and the fronts' share of them, every part transformed back
    // (the center windowed).
    template <class LastPasses>
    static void computeUpmix(EngineState& state, UpmixWindowState& upmix, LastPasses lastPasses) {
        centerOfWindow(state, lastPasses);
        lfeAndSidesBins(state, upmix);
        for (double* direct : {upmix.directLeftSpectrum, upmix.directRightSpectrum}) {
            direct[0] = 0.0;
            direct[kHalfWindow] = 0.0;
        }
        ambienceBins(state.leftSpectrum, state.rightSpectrum, upmix);
        transform(state, state.centerSpectrum, state.centerSpectrum, lastPasses);
        windowed(state.centerSpectrum, state.synthesisWindow);
        // The mono parts take the synthesis window as they are overlap-added.
        for (double* part : {upmix.directLeftSpectrum, upmix.directRightSpectrum, upmix.lfeSpectrum})
            transform(state, part, part, lastPasses);
    }

    // The fronts' spectra (directLeft/RightSpectrum, at the channels' scale)
    // and so the ambience: the sides' half-difference D = (S_L - S_R) / 2
    // holds no centered sound; the surrounds get +D and -D at the share
    // g = min(1, kAmbienceScale max(0, 1 - |<M D*>| / <|D|^2>)), M =
    // (S_L + S_R) / 2 the in-phase half-sum, <> summed over the bins within
    // kAmbienceRadius (weights kAmbienceRadius + 1 - distance): a source
    // alone in the bins, at any pan, gives M and D the same phase (g = 0: it
    // stays in front), diffuse sound and a centered voice's remainder in M
    // do not. The fronts keep the rest: S_L - g D and S_R + g D.
    static void ambienceBins(const double* left, const double* right, UpmixWindowState& u) {
        constexpr int pad = kAmbienceRadius;
        double* dl = u.directLeftSpectrum;
        double* dr = u.directRightSpectrum;
        double* energy = u.ambienceEnergy + pad;
        double* crossRe = u.ambienceCrossRe + pad;
        double* crossIm = u.ambienceCrossIm + pad;
        int j = 1;
        for (; j + W <= kHalfWindow; j += W) {
            const int mirror = kWindowSize - j - (W - 1);
            V d1, d2, m1, m2;
            halves(O::load(left + j), O::load(right + j), d1, m1);
            halves(O::loadReversed(left + mirror), O::loadReversed(right + mirror), d2, m2);
            O::store(energy + j, O::add(O::mul(d1, d1), O::mul(d2, d2)));
            O::store(crossRe + j, O::add(O::mul(m1, d1), O::mul(m2, d2)));
            O::store(crossIm + j, O::sub(O::mul(m2, d1), O::mul(m1, d2)));
        }
        for (; j < kHalfWindow; ++j) {
            double d1, d2, m1, m2;
            halfAt(left[j], right[j], d1, m1);
            const int k = kWindowSize - j;
            halfAt(left[k], right[k], d2, m2);
            energy[j] = d1 * d1 + d2 * d2;
            crossRe[j] = m1 * d1 + m2 * d2;
            crossIm[j] = m2 * d1 - m1 * d2;
        }
        const V threshold = O::set1(kLaneSilenceThreshold), one = O::set1(1.0), zero = O::set1(0.0);
        const V scale = O::set1(kAmbienceScale);
        j = 1;
        for (; j + W <= kHalfWindow; j += W) {
            const V E = near(energy, j), X = near(crossRe, j), Y = near(crossIm, j);
            const typename O::Mask loud = O::greater(E, threshold);
            const V raw = O::sub(one, O::div(O::sqrt(O::add(O::mul(X, X), O::mul(Y, Y))), O::select(loud, E, one)));
            const V scaled = O::mul(scale, O::keep(loud, O::keep(O::greater(raw, zero), raw)));
            const V g = O::select(O::greater(scaled, one), one, scaled);
            const int mirror = kWindowSize - j - (W - 1);
            const V a1 = O::load(left + j), c1 = O::load(right + j);
            const V a2 = O::loadReversed(left + mirror), c2 = O::loadReversed(right + mirror);
            const V half = O::set1(0.5);
            const V d1 = O::mul(half, O::sub(a1, c1)), d2 = O::mul(half, O::sub(a2, c2));
            const V gd1 = O::mul(g, d1), gd2 = O::mul(g, d2);
            O::store(dl + j, O::sub(a1, gd1));
            O::storeReversed(dl + mirror, O::sub(a2, gd2));
            O::store(dr + j, O::add(c1, gd1));
            O::storeReversed(dr + mirror, O::add(c2, gd2));
        }
        for (; j < kHalfWindow; ++j) {
            const double E = nearAt(energy, j), X = nearAt(crossRe, j), Y = nearAt(crossIm, j);
            double g = 0.0;
            if (E > kLaneSilenceThreshold) {
                g = 1.0 - std::sqrt(X * X + Y * Y) / E;
                if (!(g > 0.0)) g = 0.0;
            }
            g = kAmbienceScale * g;
            if (g > 1.0) g = 1.0;
            const int k = kWindowSize - j;
            const double d1 = 0.5 * (left[j] - right[j]), d2 = 0.5 * (left[k] - right[k]);
            const double gd1 = g * d1, gd2 = g * d2;
            dl[j] = left[j] - gd1;
            dl[k] = left[k] - gd2;
            dr[j] = right[j] + gd1;
            dr[k] = right[k] + gd2;
        }
    }

    // The sides' half-difference and half-sum.
    static void halves(V sl, V sr, V& d, V& m) {
        const V half = O::set1(0.5);
        d = O::mul(half, O::sub(sl, sr));
        m = O::mul(half, O::add(sl, sr));
    }
    static void halfAt(double sl, double sr, double& d, double& m) {
        d = 0.5 * (sl - sr);
        m = 0.5 * (sl + sr);
    }

    // sum over distance -kAmbienceRadius .. kAmbienceRadius, in that order,
    // of (kAmbienceRadius + 1 - |distance|) * e[j + distance].
    static V near(const double* e, int j) {
        V sum = O::mul(O::set1(1.0), O::load(e + j - kAmbienceRadius));
        for (int t = 1 - kAmbienceRadius; t <= kAmbienceRadius; ++t)
            sum = O::add(sum, O::mul(O::set1(double(kAmbienceRadius + 1 - (t < 0 ? -t : t))), O::load(e + j + t)));
        return sum;
    }
    static double nearAt(const double* e, int j) {
        double sum = 1.0 * e[j - kAmbienceRadius];
        for (int t = 1 - kAmbienceRadius; t <= kAmbienceRadius; ++t)
            sum = sum + double(kAmbienceRadius + 1 - (t < 0 ? -t : t)) * e[j + t];
        return sum;
    }

    // Every natural-order bin k: lfe[k] = lfeGain[k] * (L[k] + R[k]) (the
    // channels' mean at the center's scale), and the sides in place of the
    // channels, L[k] = L[k] - (gainLeft / 2) * C[k] and R likewise (the
    // center's spectrum is at twice the channels' scale, which the analysis
    // window's 0.25 / kWindowSize makes up for).
    static void lfeAndSidesBins(EngineState& state, UpmixWindowState& upmix) {
        const V gl = O::set1(0.5 * state.steering.gainLeft), gr = O::set1(0.5 * state.steering.gainRight);
        double* left = state.leftSpectrum;
        double* right = state.rightSpectrum;
        const double* center = state.centerSpectrum;
        for (int k = 0; k < kWindowSize; k += W) {
            const V l = O::load(left + k), r = O::load(right + k), c = O::load(center + k);
            O::store(upmix.lfeSpectrum + k, O::mul(O::load(upmix.lfeGain + k), O::add(l, r)));
            O::store(left + k, O::sub(l, O::mul(gl, c)));
            O::store(right + k, O::sub(r, O::mul(gr, c)));
        }
    }

    // The mono parts' overlap-add (kernels.h, overlapAddUpmix).
    static void overlapAddUpmix(EngineState& state, UpmixWindowState& upmix) {
        const double* window = state.synthesisWindow;
        monoOverlapAdd(upmix.directLeftSpectrum, window, upmix.directLeftOverlap, kUpmixFrontGain,
                       upmix.directLeftHop);
        monoOverlapAdd(upmix.directRightSpectrum, window, upmix.directRightOverlap, kUpmixFrontGain,
                       upmix.directRightHop);
        monoOverlapAdd(upmix.lfeSpectrum, window, upmix.lfeOverlap, 1.0, upmix.lfeHop);
    }

    // With w = gain * (part * window): hop = w's oldest quarter +
    // overlap[0]; the later quarters move one hop down the accumulators.
    static void monoOverlapAdd(const double* part, const double* window, double (*overlap)[kHop], double gain,
                               double* hop) {
        const V g = O::set1(gain);
        auto w = [&](int k) { return O::mul(g, O::mul(O::load(part + k), O::load(window + k))); };
        for (int j = 0; j < kHop; j += W) {
            O::store(hop + j, O::add(w(j), O::load(overlap[0] + j)));
            O::store(overlap[0] + j, O::add(w(kHop + j), O::load(overlap[1] + j)));
            O::store(overlap[1] + j, O::add(w(2 * kHop + j), O::load(overlap[2] + j)));
            O::store(overlap[2] + j, w(3 * kHop + j));
        }
    }

    // Both channels' spectra and the center's (natural order) of the window.
    template <class LastPasses>
    static void centerOfWindow(EngineState& state, LastPasses lastPasses) {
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
        if (state.settings.cleanMask) {
            const int now = state.maskLast ^ 1, last = state.maskLastValid ? state.maskLast : now;
            cleanEnergies(state.leftSpectrum, state.rightSpectrum, state.maskSum[now], state.maskDiff[now],
                          state.maskTilt[now]);
            const CleanEnergies e{state.maskSum[now],  state.maskDiff[now],  state.maskTilt[now],
                                  state.maskSum[last], state.maskDiff[last], state.maskTilt[last]};
            cleanBins(state.leftSpectrum, state.rightSpectrum, center, first, end, state.steering, e);
        } else if (state.steered) {
            steeredBins(state.leftSpectrum, state.rightSpectrum, center, first, end, state.steering);
        } else {
            centerBins(state.leftSpectrum, state.rightSpectrum, center, first, end);
        }
    }

    // centerSpectrum = centerSpectrum * synthesisWindow, in natural order.
    static void synthesisWindow(EngineState& state) { windowed(state.centerSpectrum, state.synthesisWindow); }

    // signal = signal * synthesisWindow, in natural order.
    static void windowed(double* signal, const double* synthesisWindow) {
        for (int k = 0; k < kWindowSize; k += W) {
            O::store(signal + k, O::mul(O::load(signal + k), O::load(synthesisWindow + k)));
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
    static void computeUpmix(EngineState& state, UpmixWindowState& upmix) {
        Prepare();
        LaneWindow<O>::computeUpmix(state, upmix, LastPasses);
    }
    static void overlapAddUpmix(EngineState& state, UpmixWindowState& upmix) {
        Prepare();
        LaneWindow<O>::overlapAddUpmix(state, upmix);
    }
    static constexpr EngineKernels record(const char* name, const PcmKernels* pcm = &kPcmPortable) {
        return EngineKernels{name, computeCenter, overlapAdd, transform, computeUpmix, overlapAddUpmix, pcm};
    }
};

}  // namespace
