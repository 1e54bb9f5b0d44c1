// Verbatim copy of the plain scalar engine (transform and window) under other
// names, with the band, the steered mask and the clean mask added in the
// same simple form.
// Do not optimise: its value is that it stays the simple form.
#include "support/plain_engine.h"

#include <cmath>
#include <initializer_list>

#include "engine/window.h"
#include "support/plain_center.h"

namespace {

// Computes one extraction window in plain scalar arithmetic. plainProcessWindow turns the band
// settings into bins, loads both channels windowed and in bit-reversed order, transforms them,
// estimates the center bin by bin and transforms that back. The window's hop then goes out through
// queueWindow, with overlapAdd combining it with the tails of earlier windows. Between calls the
// signal lives in EngineState (ring, accumulators, rightOverlapWindows), while the sine and
// bit-reversal tables are built on first use and then only read.
constexpr double kTwoPi = 6.283185307179586;

constexpr double kSqrtHalf = 0.7071067811865476;

// Does the first two radix-2 stages at once. At length 4 the Hartley factors are just 1 and -1, so
// no multiplication is needed. Input is bit-reversed: b is time sample 2 and c is time sample 1.
void lengthFourPass(double* x, int count) {
    for (int q = 0; q < count; q += 4) {
        const double a = x[q];
        const double b = x[q + 1];
        const double c = x[q + 2];
        const double d = x[q + 3];
        x[q] = (a + b) + (c + d);
        x[q + 1] = (a - b) + (c - d);
        x[q + 2] = (a + b) - (c + d);
        x[q + 3] = (a - b) - (c - d);
    }
}

// Joins pairs of length-4 results. The only angles are multiples of 45 degrees, so sine and cosine
// reduce to 0, 1, -1 or kSqrtHalf and no table is read.
void lengthEightPass(double* x, int count) {
    for (int q = 0; q < count; q += 8) {
        const double x0 = x[q], x1 = x[q + 1], x2 = x[q + 2], x3 = x[q + 3];
        const double x4 = x[q + 4], x5 = x[q + 5], x6 = x[q + 6], x7 = x[q + 7];
        x[q] = x0 + x4;
        x[q + 4] = x0 - x4;
        x[q + 2] = x2 + x6;
        x[q + 6] = x2 - x6;
        const double m = (x5 + x7) * kSqrtHalf;
        x[q + 1] = x1 + m;
        x[q + 5] = x1 - m;
        const double t = (x5 - x7) * kSqrtHalf;
        x[q + 3] = x3 + t;
        x[q + 7] = x3 - t;
    }
}

// Joins bin k of two length-c halves with its mirror c - k. A Hartley rotation mixes a bin with
// its mirror, so four values change together. They are read before the first write because the
// update is in place, and k must stay within 1 .. c/2 - 1 to keep the four indices distinct.
inline void butterfly(double* x, int c, int k, double s, double co) {
    const double u = x[c + k];
    const double v = x[2 * c - k];
    const double t1 = co * u + s * v;
    const double t2 = s * u - co * v;
    const double p = x[k];
    const double r = x[c - k];
    x[k] = p + t1;
    x[c + k] = p - t1;
    x[c - k] = r + t2;
    x[2 * c - k] = r - t2;
}

void generalPass(double* values, int count, int c, const double* sineTable) {
    const int d = 2 * c;
    // Table stride: angle 2*pi*k/d sits at entry k * e, and its cosine a quarter period later.
    // With count 64 and c 8, d is 16 and e is 4, so k = 1 reads the sine at 4 and the cosine at
    // 20.
    const int e = count / d;
    const int quarter = count / 4;
    const int half = c / 2;
    for (int h = 0; h < count; h += d) {
        double* x = values + h;
        const double x0 = x[0], xc = x[c];
        x[0] = x0 + xc;
        x[c] = x0 - xc;
        // Bin c/2 is its own mirror, with cosine 0 and sine 1, so it needs only a sum and a
        // difference and stays out of the butterfly loops.
        const double xh = x[half], xch = x[c + half];
        x[half] = xh + xch;
        x[c + half] = xh - xch;
        int k = 1;
        if (c >= 16) {
            // Four butterflies a turn, in the same order as the loop below, which takes the
            // remainder. For c = 16 this covers k = 1 .. 4 and leaves 5 .. 7.
            for (; k + 3 < half; k += 4) {
                butterfly(x, c, k, sineTable[k * e], sineTable[k * e + quarter]);
                butterfly(x, c, k + 1, sineTable[(k + 1) * e], sineTable[(k + 1) * e + quarter]);
                butterfly(x, c, k + 2, sineTable[(k + 2) * e], sineTable[(k + 2) * e + quarter]);
                butterfly(x, c, k + 3, sineTable[(k + 3) * e], sineTable[(k + 3) * e + quarter]);
            }
        }
        for (; k < half; ++k) {
            butterfly(x, c, k, sineTable[k * e], sineTable[k * e + quarter]);
        }
    }
}

constexpr double kBinWidthPerRate = 1.0 / kWindowSize;

// The mask's coefficient off the default position and width: the sum and
// difference along the pan direction, the slope, nothing below 0. Its
// constants are the state's (engineConfigure derives them, as it builds
// the windows).
double steeredCoefficient(double a, double b, double c, double d, const MaskSteering& m, double& T, double& O) {
    const double ab = a + b, cd = c + d, amb = a - b, cmd = c - d;
    T = m.sumLeft * ab + m.sumRight * cd;
    O = m.sumLeft * amb + m.sumRight * cmd;
    // The weights change places and one sign flips, so G and W measure what lies across the pan
    // direction. With both weights 1, the four values equal the plain sums and differences.
    const double G = m.sumRight * ab - m.sumLeft * cd;
    const double W = m.sumRight * amb - m.sumLeft * cmd;
    const double U = O * O + T * T;
    double coef = 0.0;
    if (U > kPlainSilenceThreshold) {
        coef = 0.5 - m.halfSlope * std::sqrt((W * W + G * G) / U);
        // Written as a negated comparison so that a NaN also becomes 0.
        if (!(coef > 0.0)) coef = 0.0;
    }
    return coef;
}

// True when the mask is off center or not of width 1. Position is clamped to -1 .. 1; a NaN
// position counts as center, and a width that is zero, negative or NaN counts as 1.
bool plainSteered(const EngineSettings& s) {
    const double p = s.position < -1.0 ? -1.0 : (s.position > 1.0 ? 1.0 : s.position);
    const double w = s.width > 0.0 ? s.width : 1.0;
    return (p != 0.0 && p == p) || w != 1.0;
}

void loadChannels(EngineState& state, const PlainTables& tables) {
    for (int k = 0; k < kWindowSize; ++k) {
        const int n = tables.bitReverse[k];
        // n counts from the oldest sample, at ringPos, and wraps at the ring's end.
        const StereoFrame& in = state.ring[(state.ringPos + n) % kWindowSize];
        state.leftSpectrum[k] = state.analysisWindowNatural[n] * in.left;
        state.rightSpectrum[k] = state.analysisWindowNatural[n] * in.right;
    }
}

void estimateCenter(EngineState& state, const PlainTables& tables, int lowBin, int highBin) {
    const bool steered = plainSteered(state.settings);
    // Slots 0 and 1 are, in bit-reversed order, bins 0 and kWindowSize / 2. Neither has a separate
    // mirror, so the loop skips them and they must be cleared here.
    state.centerSpectrum[0] = 0.0;
    state.centerSpectrum[1] = 0.0;
    for (int j = 1; j < kHalfWindow; ++j) {
        const double a = state.leftSpectrum[j];
        const double b = state.leftSpectrum[kWindowSize - j];
        const double c = state.rightSpectrum[j];
        const double d = state.rightSpectrum[kWindowSize - j];
        double T = (a + b) + (c + d);
        double O = (a - b) + (c - d);
        const double G = (a + b) - (c + d);
        const double W = (a - b) - (c - d);
        // Equal channels a = c = 1, b = d = 0 give T = O = 2, G = W = 0 and coef 0.5. With c = 0
        // instead, all four are 1 and coef is 0: a one-sided sound has no center.
        double coef = plainCenterCoefficient(T, O, G, W);
        // Replaces T and O as well as coef, since the products below need the weighted sums.
        if (steered) coef = steeredCoefficient(a, b, c, d, state.steering, T, O);
        double X = coef * T;
        double Y = coef * O;
        if (j < lowBin || j >= highBin) {
            X = 0.0;
            Y = 0.0;
        }
        // Stored bit-reversed, the input order the transform back expects.
        state.centerSpectrum[tables.bitReverse[j]] = X + Y;
        state.centerSpectrum[tables.bitReverse[kWindowSize - j]] = X - Y;
    }
}

// The clean mask: this window's energies of the channels' sum, their
// difference and the tilt |L|^2 - |R|^2 per bin (0 at DC and Nyquist), then
// per bin the coefficient from their sums over the bin and its neighbours
// (1, 2, 1), in this window and the last clean one (or this one again), as
// the sum's and the difference's energy along the pan direction (the
// difference's never below 0), never below 0.
void estimateCleanCenter(EngineState& state, const PlainTables& tables, int lowBin, int highBin) {
    const MaskSteering& m = state.steering;
    const int now = state.maskLast ^ 1, last = state.maskLastValid ? state.maskLast : now;
    double* sum = state.maskSum[now];
    double* diff = state.maskDiff[now];
    double* tilt = state.maskTilt[now];
    sum[0] = diff[0] = tilt[0] = sum[kHalfWindow] = diff[kHalfWindow] = tilt[kHalfWindow] = 0.0;
    for (int j = 1; j < kHalfWindow; ++j) {
        const double a = state.leftSpectrum[j], b = state.leftSpectrum[kWindowSize - j];
        const double c = state.rightSpectrum[j], d = state.rightSpectrum[kWindowSize - j];
        const double T = (a + b) + (c + d), O = (a - b) + (c - d), G = (a + b) - (c + d), W = (a - b) - (c - d);
        sum[j] = O * O + T * T;
        diff[j] = W * W + G * G;
        tilt[j] = ((a + b) * (a + b) + (a - b) * (a - b)) - ((c + d) * (c + d) + (c - d) * (c - d));
    }
    auto near = [](const double* e, int j) { return (e[j - 1] + e[j + 1]) + (e[j] + e[j]); };
    state.centerSpectrum[0] = 0.0;
    state.centerSpectrum[1] = 0.0;
    for (int j = 1; j < kHalfWindow; ++j) {
        const double S0 = near(sum, j) + near(state.maskSum[last], j);
        const double D0 = near(diff, j) + near(state.maskDiff[last], j);
        const double X = near(tilt, j) + near(state.maskTilt[last], j);
        const double S = (m.sumOfSum * S0 + m.sumOfDiff * D0) + m.sumOfTilt * X;
        double D = (m.diffOfSum * S0 + m.diffOfDiff * D0) + m.diffOfTilt * X;
        if (!(D > 0.0)) D = 0.0;
        double coef = 0.0;
        if (S > kPlainSilenceThreshold) {
            coef = 0.5 - m.halfSlope * std::sqrt(D / S);
            if (!(coef > 0.0)) coef = 0.0;
        }
        const double a = state.leftSpectrum[j], b = state.leftSpectrum[kWindowSize - j];
        const double c = state.rightSpectrum[j], d = state.rightSpectrum[kWindowSize - j];
        double Xc = coef * (m.sumLeft * (a + b) + m.sumRight * (c + d));
        double Yc = coef * (m.sumLeft * (a - b) + m.sumRight * (c - d));
        if (j < lowBin || j >= highBin) {
            Xc = 0.0;
            Yc = 0.0;
        }
        state.centerSpectrum[tables.bitReverse[j]] = Xc + Yc;
        state.centerSpectrum[tables.bitReverse[kWindowSize - j]] = Xc - Yc;
    }
}

void overlapAdd(EngineState& state, OutputBlock& block) {
    const bool steered = plainSteered(state.settings);
    // After steering ends, the accumulators still hold tails with unequal gains, so the
    // two-channel path goes on until rightOverlapWindows runs out.
    if (steered || state.rightOverlapWindows > 0) {
        // The channels differ: each has its own accumulators (the right one's
        // start as the left one's), and the window at its gain.
        if (state.rightOverlapWindows == 0) {
            for (int j = 0; j < kHop; ++j) {
                state.overlapRight1[j] = state.overlap1[j];
                state.overlapRight2[j] = state.overlap2[j];
                state.overlapRight3[j] = state.overlap3[j];
            }
        }
        const double gl = steered ? state.steering.gainLeft : 1.0;
        const double gr = steered ? state.steering.gainRight : 1.0;
        const double* center = state.centerSpectrum;
        for (int j = 0; j < kHop; ++j) {
            // This index does not wrap, so ringPos must leave a whole hop readable after it.
            const StereoFrame& in = state.ring[state.ringPos + j];
            const double L = gl * center[j] + state.overlap1[j];
            const double R = gr * center[j] + state.overlapRight1[j];
            if (state.settings.outputCenter) {
                block.frames[j] = StereoFrame{L, R};
            } else {
                block.frames[j] = StereoFrame{in.left - L, in.right - R};
            }
            // Shifts the tails one hop forward in place. Each accumulator takes the next one's old
            // value, so the order 1, 2, 3 matters, and the output above must be computed first.
            state.overlap1[j] = gl * center[kHop + j] + state.overlap2[j];
            state.overlap2[j] = gl * center[2 * kHop + j] + state.overlap3[j];
            state.overlap3[j] = gl * center[3 * kHop + j];
            state.overlapRight1[j] = gr * center[kHop + j] + state.overlapRight2[j];
            state.overlapRight2[j] = gr * center[2 * kHop + j] + state.overlapRight3[j];
            state.overlapRight3[j] = gr * center[3 * kHop + j];
        }
        state.rightOverlapWindows = steered ? kOverlaps - 1 : state.rightOverlapWindows - 1;
        return;
    }
    const double* center = state.centerSpectrum;
    for (int j = 0; j < kHop; ++j) {
        const StereoFrame& in = state.ring[state.ringPos + j];
        const double C = center[j] + state.overlap1[j];
        if (state.settings.outputCenter) {
            block.frames[j] = StereoFrame{C, C};
        } else {
            block.frames[j] = StereoFrame{in.left - C, in.right - C};
        }
        state.overlap1[j] = center[kHop + j] + state.overlap2[j];
        state.overlap2[j] = center[2 * kHop + j] + state.overlap3[j];
        state.overlap3[j] = center[3 * kHop + j];
    }
}

// Static storage, no heap: tests that count allocations may build them first.
void buildPlainTables(PlainTables& t) {
    for (int j = 0; j < kWindowSize; ++j) {
        int reversed = 0;
        for (int b = 0; b < kWindowBits; ++b) reversed = (reversed << 1) | ((j >> b) & 1);
        t.bitReverse[j] = reversed;
    }
    buildSineTable(t.sineTable, kWindowSize);
}

}  // namespace

void buildSineTable(double* values, int count) {
    for (int i = 0; i < count; ++i) {
        // The step is divided out first; regrouping the expression could change the last bit of an
        // entry and break exact comparisons.
        values[i] = std::sin(i * (kTwoPi / count));
    }
}

const PlainTables& plainTables() {
    static PlainTables tables;
    static const bool built = (buildPlainTables(tables), true);
    (void)built;
    return tables;
}

void plainHartleyTransform(double* values, int count, const double* sineTable) {
    lengthFourPass(values, count);
    lengthEightPass(values, count);
    // c is the half length already transformed, so it starts at 8 and doubles: count 64 runs 8, 16
    // and 32.
    for (int c = 8; c <= count / 2; c *= 2) {
        generalPass(values, count, c, sineTable);
    }
}

int plainCutoffBin(int sampleRate, double cutoffHz) {
    if (sampleRate <= 0 || !(cutoffHz > 0.0)) {
        return 0;
    }
    const double bins = cutoffHz / (sampleRate * kBinWidthPerRate) + 0.5;
    // Capping before the cast keeps a huge or infinite cutoff from overflowing int.
    if (bins >= kHalfWindow) {
        return kHalfWindow;
    }
    return static_cast<int>(bins);
}

namespace {

// The window up to the center's spectrum, in the bit-reversed order of the
// transform's input; both channels' spectra in natural order.
void plainCenterSpectrum(EngineState& state) {
    const PlainTables& tables = plainTables();
    const EngineSettings& s = state.settings;
    int lowBin = plainCutoffBin(s.sampleRate, s.bandLowHz);
    if (s.bassToSides && plainCutoffBin(s.sampleRate, s.bassCutoffHz) > lowBin) {
        lowBin = plainCutoffBin(s.sampleRate, s.bassCutoffHz);
    }
    const int high = plainCutoffBin(s.sampleRate, s.bandHighHz);
    const int highBin = high > 0 ? high : kHalfWindow;

    loadChannels(state, tables);
    plainHartleyTransform(state.leftSpectrum, kWindowSize, tables.sineTable);
    plainHartleyTransform(state.rightSpectrum, kWindowSize, tables.sineTable);
    if (s.cleanMask) {
        estimateCleanCenter(state, tables, lowBin, highBin);
    } else {
        estimateCenter(state, tables, lowBin, highBin);
    }
}

// A bit-reversed spectrum transformed back and windowed, in place.
void plainInverse(EngineState& state, double* part) {
    plainHartleyTransform(part, kWindowSize, plainTables().sineTable);
    for (int k = 0; k < kWindowSize; ++k) {
        part[k] = part[k] * state.synthesisWindow[k];
    }
}

// One mono part of the upmix, windowed, at the gain: its oldest quarter
// plus the accumulators into the hop, the rest one hop on.
void plainMonoOverlapAdd(const double* part, const double* window, double (*overlap)[kHop], double gain,
                         double* hop) {
    for (int j = 0; j < kHop; ++j) {
        hop[j] = gain * (part[j] * window[j]) + overlap[0][j];
        overlap[0][j] = gain * (part[kHop + j] * window[kHop + j]) + overlap[1][j];
        overlap[1][j] = gain * (part[2 * kHop + j] * window[2 * kHop + j]) + overlap[2][j];
        overlap[2][j] = gain * (part[3 * kHop + j] * window[3 * kHop + j]);
    }
}

void plainOverlapAddUpmix(EngineState& state, UpmixWindowState& u) {
    const double* w = state.synthesisWindow;
    plainMonoOverlapAdd(u.directLeftSpectrum, w, u.directLeftOverlap, 2.0, u.directLeftHop);
    plainMonoOverlapAdd(u.directRightSpectrum, w, u.directRightOverlap, 2.0, u.directRightHop);
    plainMonoOverlapAdd(u.lfeSpectrum, w, u.lfeOverlap, 1.0, u.lfeHop);
}

// The fronts' spectra and so the ambience: the sides' half-difference D and
// half-sum M per bin, their statistics |D|^2 and M D* summed over the bins
// within kAmbienceRadius (weights kAmbienceRadius + 1 - distance), the share
// g = min(1, kAmbienceScale max(0, 1 - |<M D*>| / <|D|^2>)) of D to the
// surrounds, and the fronts' spectra S_L - g D and S_R + g D (bit-reversed;
// 0 at DC and Nyquist).
void plainFronts(const EngineState& state, UpmixWindowState& u) {
    const int* reverse = plainTables().bitReverse;
    for (double* front : {u.directLeftSpectrum, u.directRightSpectrum}) {
        front[reverse[0]] = 0.0;
        front[reverse[kHalfWindow]] = 0.0;
    }
    const int pad = kAmbienceRadius;
    const double* left = state.leftSpectrum;
    const double* right = state.rightSpectrum;
    double* dl = u.directLeftSpectrum;
    double* dr = u.directRightSpectrum;
    for (int j = 1; j < kHalfWindow; ++j) {
        const int k = kWindowSize - j;
        const double d1 = 0.5 * (left[j] - right[j]), m1 = 0.5 * (left[j] + right[j]);
        const double d2 = 0.5 * (left[k] - right[k]), m2 = 0.5 * (left[k] + right[k]);
        u.ambienceEnergy[pad + j] = d1 * d1 + d2 * d2;
        u.ambienceCrossRe[pad + j] = m1 * d1 + m2 * d2;
        u.ambienceCrossIm[pad + j] = m2 * d1 - m1 * d2;
    }
    auto near = [&](const double* e, int j) {
        double sum = 1.0 * e[pad + j - kAmbienceRadius];
        for (int t = 1 - kAmbienceRadius; t <= kAmbienceRadius; ++t)
            sum = sum + double(kAmbienceRadius + 1 - (t < 0 ? -t : t)) * e[pad + j + t];
        return sum;
    };
    for (int j = 1; j < kHalfWindow; ++j) {
        const double E = near(u.ambienceEnergy, j), X = near(u.ambienceCrossRe, j), Y = near(u.ambienceCrossIm, j);
        double g = 0.0;
        if (E > kPlainSilenceThreshold) {
            g = 1.0 - std::sqrt(X * X + Y * Y) / E;
            if (!(g > 0.0)) g = 0.0;
        }
        g = kAmbienceScale * g;
        if (g > 1.0) g = 1.0;
        const int k = kWindowSize - j;
        const double d1 = 0.5 * (left[j] - right[j]), d2 = 0.5 * (left[k] - right[k]);
        dl[reverse[j]] = left[j] - g * d1;
        dl[reverse[k]] = left[k] - g * d2;
        dr[reverse[j]] = right[j] + g * d1;
        dr[reverse[k]] = right[k] + g * d2;
    }
}

}  // namespace

bool plainProcessWindow(EngineState& state) {
    plainCenterSpectrum(state);
    plainInverse(state, state.centerSpectrum);
    return queueWindow(state, overlapAdd);
}

void plainUpmixWindow(EngineState& state, UpmixWindowState& u) {
    const int* reverse = plainTables().bitReverse;
    plainCenterSpectrum(state);
    // The center's spectrum is at twice the channels' scale: the LFE takes
    // their sum, the sides' spectra each channel's minus half the center at
    // its gain.
    for (int k = 0; k < kWindowSize; ++k) {
        u.lfeSpectrum[reverse[k]] = u.lfeGain[k] * (state.leftSpectrum[k] + state.rightSpectrum[k]);
    }
    for (int k = 0; k < kWindowSize; ++k) {
        const double center = state.centerSpectrum[reverse[k]];
        state.leftSpectrum[k] = state.leftSpectrum[k] - 0.5 * state.steering.gainLeft * center;
        state.rightSpectrum[k] = state.rightSpectrum[k] - 0.5 * state.steering.gainRight * center;
    }
    plainFronts(state, u);
    plainInverse(state, state.centerSpectrum);
    for (double* part : {u.directLeftSpectrum, u.directRightSpectrum, u.lfeSpectrum}) {
        plainHartleyTransform(part, kWindowSize, plainTables().sineTable);  // windowed in the overlap-add
    }
    queueUpmixWindow(state, u, overlapAdd, plainOverlapAddUpmix);
}
