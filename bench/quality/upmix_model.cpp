// A scalar model of the one-window upmix (per bin of one window: the center
// from the channels' spectra, the sides S = X - C, the ambience estimated
// from S, the fronts S minus the ambience), run over the upmix scene for a
// table of ambience estimates, so they can be compared before one goes into
// the engine. Offline and in double (no latency, no fade-in, complex FFT):
// it scores the method, not the engine's bits.
// Usage: upmix_model [PREFIX...]  (the configurations whose names start so; none: all)
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/quality/upmix_scene.h"
#include "effects/upmix_layout.h"

namespace {

using Complex = std::complex<double>;
constexpr int kN = 8192, kHopN = 2048, kBins = kN / 2 + 1;
constexpr double kPi = 3.14159265358979323846;

void fft(std::vector<Complex>& x, bool inverse) {
    const int n = int(x.size());
    for (int i = 1, j = 0; i < n; ++i) {
        int bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(x[i], x[j]);
    }
    for (int len = 2; len <= n; len <<= 1) {
        const double a = (inverse ? 2 : -2) * kPi / len;
        const Complex wl(std::cos(a), std::sin(a));
        for (int i = 0; i < n; i += len) {
            Complex w(1.0);
            for (int k = 0; k < len / 2; ++k) {
                const Complex u = x[i + k], v = x[i + k + len / 2] * w;
                x[i + k] = u + v, x[i + k + len / 2] = u - v;
                w *= wl;
            }
        }
    }
}

enum class Method {
    Direct,     // today's: direct masks at hard left/right, width 0.5; ambience = the rest
    Coherence,  // ambience gain from the smoothed auto- and cross-spectra of S_L, S_R
    Both,       // coherence gain applied to what the direct masks leave
    Split,      // of what the direct masks leave: the anti-phase half-difference to the surrounds, and of the
                // in-phase mean the share g = (P_M / (P_M + beta P_C))^power (smoothed energies of the mean and
                // of the center)
    Quadrature,  // of what the direct masks leave (or of S): the part in quadrature with the input's sum
                 // (L + R) to the surrounds, and of the part in phase with it the share
                 // g = min(1, Q / I)^power, Q and I their smoothed energies (power 0: none)
    AntiPhase,  // the sides' half-difference D = (S_L - S_R) / 2 = (X_L - X_R) / 2, which holds no centered
                // sound, to the surrounds (+D left, -D right) at the share g = (1 - |<Sum D*>|^2 /
                // (<|Sum|^2> <|D|^2>))^power, the part of D not coherent with the input's sum (panned sources
                // are), <> smoothed over bins and windows; the in-phase half-sum of S to the fronts
};

struct Config {
    std::string name;
    Method method = Method::Direct;
    int binRadius = 0;      // bins j-r .. j+r, triangular weights
    int windows = 1;        // this window and the last windows-1
    double decay = 1.0;     // weight of a window one older
    bool inPhaseOnly = false;  // coherent = max(Re C, 0) (anti-phase counts as ambience)
    double power = 1.0;     // gain = (ambience power / channel power)^power
    double over = 1.0;      // coherent part scaled by this before subtracting
    double beta = 0.0;      // Split: the center's weight (0: the mean stays in front)
    bool directMasks = true;  // Quadrature: on what the direct masks leave (else on S)
    // The center: coef = 1/2 (1 - r^centerPower), r = |L - R| / |L + R| (classic: power 1, no
    // smoothing; otherwise never below 0), r^2 from the two energies summed over bins +-centerRadius
    // (triangular) in this window and the last centerWindows - 1.
    double centerPower = 1.0;
    int centerRadius = 0, centerWindows = 1;
    // AntiPhase: D's coherence taken against the sides' in-phase half-sum M = (S_L + S_R) / 2 instead of
    // the input's sum: |<M D*>| / <|D|^2> (with the center's mask |M| = |D| per bin; a single source at any
    // pan gives M and D the same phase, coherence 1; ambience and a centered voice's residual in M are not
    // coherent with D).
    bool meanReference = false;
    bool onRemainder = false;  // AntiPhase: D and M of what the direct masks leave, not of S
    bool statisticsOfS = false;  // AntiPhase on the remainder: the share from S's half-difference and half-sum
    double floorCoherence = 0.0;  // AntiPhase: the share (1 - coherence) / (1 - this), at most 1 (the
                                  // coherence diffuse sound shows through the finite sums)
    bool balance = false;     // Split: D at the share 2 sqrt(<|R_L|^2> <|R_R|^2>) / (<|R_L|^2> + <|R_R|^2>)
                              // of the remainder's smoothed energies (1 when they are equal, 0 one-sided)
};

struct History {
    // Per window ring: bin-smoothed P_LL, P_RR, Re C, Im C.
    std::vector<std::vector<double>> ll, rr, re, im;
    int next = 0, filled = 0;
};

// The mean's share in the surrounds (Split) from the smoothed energies of the
// mean and the center over bins j-r .. j+r (triangular) and the last windows.
void meanShares(const Config& c, const std::vector<Complex>& m, const std::vector<Complex>& center, History& h,
                std::vector<double>& g) {
    const int slot = h.next;
    for (int j = 0; j < kBins; ++j) {
        double a = 0, b = 0, wsum = 0;
        for (int d = -c.binRadius; d <= c.binRadius; ++d) {
            const int k = j + d;
            if (k < 0 || k >= kBins) continue;
            const double w = c.binRadius + 1 - std::abs(d);
            a += w * std::norm(m[k]), b += w * std::norm(center[k]), wsum += w;
        }
        h.ll[slot][j] = a / wsum, h.rr[slot][j] = b / wsum;
    }
    h.next = (h.next + 1) % c.windows;
    if (h.filled < c.windows) ++h.filled;
    for (int j = 0; j < kBins; ++j) {
        double a = 0, b = 0, w = 1.0;
        for (int age = 0; age < h.filled; ++age) {
            const int s = (slot - age + c.windows) % c.windows;
            a += w * h.ll[s][j], b += w * h.rr[s][j];
            w *= c.decay;
        }
        g[j] = c.beta <= 0.0 ? 0.0 : (a + c.beta * b > 1e-30 ? std::pow(a / (a + c.beta * b), c.power) : 0.0);
    }
}

// Per bin, the shares gl, gr of sl, sr that are ambience, from their auto- and
// cross-spectra summed over bins j-r .. j+r (triangular weights) in this window
// and the last windows-1 (no look-ahead, finite memory). Coherence and Both:
// the ambience power p with (A - p)(B - p) = |C|^2 (the rest fully coherent),
// gl = (p / A)^power; AntiPhase: sl is the input's sum, sr the half-difference D.
void ambienceGains(const Config& c, const std::vector<Complex>& sl, const std::vector<Complex>& sr, History& h,
                   std::vector<double>& gl, std::vector<double>& gr) {
    const int slot = h.next;
    std::vector<double>& ll = h.ll[slot];
    std::vector<double>& rr = h.rr[slot];
    std::vector<double>& re = h.re[slot];
    std::vector<double>& im = h.im[slot];
    for (int j = 0; j < kBins; ++j) {
        double a = 0, b = 0, x = 0, y = 0, wsum = 0;
        for (int d = -c.binRadius; d <= c.binRadius; ++d) {
            const int k = j + d;
            if (k < 0 || k >= kBins) continue;
            const double w = c.binRadius + 1 - std::abs(d);
            const Complex cross = sl[k] * std::conj(sr[k]);
            a += w * std::norm(sl[k]), b += w * std::norm(sr[k]), x += w * cross.real(), y += w * cross.imag();
            wsum += w;
        }
        ll[j] = a / wsum, rr[j] = b / wsum, re[j] = x / wsum, im[j] = y / wsum;
    }
    h.next = (h.next + 1) % c.windows;
    if (h.filled < c.windows) ++h.filled;
    for (int j = 0; j < kBins; ++j) {
        double a = 0, b = 0, x = 0, y = 0, w = 1.0;
        for (int age = 0; age < h.filled; ++age) {
            const int s = (slot - age + c.windows) % c.windows;
            a += w * h.ll[s][j], b += w * h.rr[s][j], x += w * h.re[s][j], y += w * h.im[s][j];
            w *= c.decay;
        }
        if (c.method == Method::AntiPhase) {
            // inPhaseOnly here: the panned energy in D taken as |<Sum D*>| / 2 (exact for a hard-panned
            // source, voice-free but for the smoothing's finite sums) instead of |<Sum D*>|^2 / <|Sum|^2>.
            const double ab = a * b;
            double share = ab > 1e-30 ? std::max(0.0, 1.0 - c.over * (x * x + y * y) / ab) : 0.0;
            if (c.inPhaseOnly) share = b > 1e-30 ? std::max(0.0, 1.0 - c.over * std::sqrt(x * x + y * y) / (2 * b)) : 0.0;
            if (c.meanReference) share = b > 1e-30 ? std::max(0.0, 1.0 - c.over * std::sqrt(x * x + y * y) / b) : 0.0;
            if (c.floorCoherence > 0.0) share = std::min(1.0, share / (1.0 - c.floorCoherence));
            gl[j] = gr[j] = std::pow(share, c.power);
            continue;
        }
        double coherent = c.inPhaseOnly ? std::max(x, 0.0) : std::sqrt(x * x + y * y);
        coherent *= c.over;
        // Ambience power: the equal uncorrelated power in both channels that
        // leaves the rest fully coherent, (a - p)(b - p) = |C|^2.
        const double diff = a - b;
        double p = 0.5 * ((a + b) - std::sqrt(diff * diff + 4.0 * coherent * coherent));
        if (!(p > 0.0)) p = 0.0;
        gl[j] = a > 1e-30 ? std::pow(std::min(1.0, p / a), c.power) : 0.0;
        gr[j] = b > 1e-30 ? std::pow(std::min(1.0, p / b), c.power) : 0.0;
    }
}

// Outputs FL FR FC LFE SL SR (LFE silent), aligned with the input.
Channels runModel(const Config& c, const std::vector<float>& l, const std::vector<float>& r, double* foldError) {
    const int frames = int(l.size());
    const int pad = kN;
    const int total = frames + 2 * pad;
    std::vector<double> hann(kN);
    for (int i = 0; i < kN; ++i) hann[i] = 0.5 * (1.0 - std::cos((i + 0.5) * 2.0 * kPi / kN));
    double norm = 0.0;  // sum of analysis x synthesis (hann^3) over the overlapping windows
    for (int i = 0; i < kN; i += kHopN) norm += std::pow(hann[i + 100], 3);
    Channels out(kSceneChannels, std::vector<float>(frames, 0.0f));
    std::vector<std::vector<double>> acc(kSceneChannels, std::vector<double>(total, 0.0));
    History h;
    h.ll.assign(c.windows, std::vector<double>(kBins, 0.0));
    h.rr = h.re = h.im = h.ll;
    History centerHist;
    centerHist.ll.assign(c.centerWindows, std::vector<double>(kBins, 0.0));
    centerHist.rr = centerHist.re = centerHist.im = centerHist.ll;
    std::vector<Complex> L(kN), R(kN), bufs[kSceneChannels];
    std::vector<double> gl(kBins), gr(kBins);
    const double t8 = std::tan(kPi / 8);
    for (int start = 0; start + kN <= total; start += kHopN) {
        for (int i = 0; i < kN; ++i) {
            const int t = start + i - pad;
            const double xl = t >= 0 && t < frames ? l[t] : 0.0, xr = t >= 0 && t < frames ? r[t] : 0.0;
            L[i] = hann[i] * xl, R[i] = hann[i] * xr;
        }
        fft(L, false), fft(R, false);
        std::vector<Complex> C(kBins), SL(kBins), SR(kBins);
        const bool classic = c.centerPower == 1.0 && c.centerRadius == 0 && c.centerWindows == 1;
        std::vector<double> ratio(kBins);  // r^2
        if (!classic) {
            std::vector<Complex> sums(kBins), difs(kBins);
            for (int j = 0; j < kBins; ++j) sums[j] = L[j] + R[j], difs[j] = L[j] - R[j];
            Config e;
            e.method = Method::Both, e.over = 0.0, e.binRadius = c.centerRadius, e.windows = c.centerWindows;
            std::vector<double> ga(kBins), gb(kBins);
            // p = min(A, B) of A = <|sum|^2>, B = <|dif|^2>: ga = p / A, gb = p / B.
            ambienceGains(e, sums, difs, centerHist, ga, gb);
            for (int j = 0; j < kBins; ++j) ratio[j] = gb[j] > 0.0 ? ga[j] / gb[j] : 0.0;  // (p/A) / (p/B) = B / A
        }
        for (int j = 0; j < kBins; ++j) {
            const Complex sum = L[j] + R[j], dif = L[j] - R[j];
            const double u = std::norm(sum);
            double coef = u > 1e-30 ? 0.5 - 0.5 * std::sqrt(std::norm(dif) / u) : 0.0;
            if (!classic) coef = std::max(0.0, 0.5 - 0.5 * std::pow(ratio[j], 0.5 * c.centerPower));
            C[j] = coef * sum;
            SL[j] = L[j] - C[j], SR[j] = R[j] - C[j];
        }
        std::vector<Complex> AL(kBins), AR(kBins);
        if (c.method == Method::Direct || c.method == Method::Both || c.method == Method::Split ||
            (c.method == Method::Quadrature && c.directMasks) || c.onRemainder) {
            for (int j = 0; j < kBins; ++j) {
                const double al = std::abs(SL[j]), ar = std::abs(SR[j]);
                const double ml = al > 0 ? std::max(0.0, 1.0 - (ar / al) / t8) : 0.0;
                const double mr = ar > 0 ? std::max(0.0, 1.0 - (al / ar) / t8) : 0.0;
                AL[j] = (1.0 - ml) * SL[j], AR[j] = (1.0 - mr) * SR[j];
            }
        } else {
            AL = SL, AR = SR;
        }
        if (c.method == Method::AntiPhase) {
            std::vector<Complex> D(kBins), Sum(kBins);
            for (int j = 0; j < kBins; ++j)
                D[j] = 0.5 * (AL[j] - AR[j]), Sum[j] = c.meanReference ? 0.5 * (AL[j] + AR[j]) : L[j] + R[j];
            if (c.statisticsOfS) {
                std::vector<Complex> DS(kBins), MS(kBins);
                for (int j = 0; j < kBins; ++j) DS[j] = 0.5 * (SL[j] - SR[j]), MS[j] = 0.5 * (SL[j] + SR[j]);
                ambienceGains(c, MS, DS, h, gl, gr);
            } else {
                ambienceGains(c, Sum, D, h, gl, gr);  // reuses the 2x2 statistics
            }
            for (int j = 0; j < kBins; ++j) {
                AL[j] = gr[j] * D[j], AR[j] = -gr[j] * D[j];
            }
        } else if (c.method == Method::Quadrature) {
            // In phase with the sum (I) and in quadrature (Q), per channel; energies of both channels together.
            std::vector<Complex> IL(kBins), IR(kBins), QL(kBins), QR(kBins), qsum(kBins), isum(kBins);
            for (int j = 0; j < kBins; ++j) {
                const Complex sum = L[j] + R[j];
                const double n = std::abs(sum);
                const Complex u = n > 1e-30 ? sum / n : Complex(1.0);
                IL[j] = (AL[j] * std::conj(u)).real() * u, IR[j] = (AR[j] * std::conj(u)).real() * u;
                QL[j] = AL[j] - IL[j], QR[j] = AR[j] - IR[j];
                qsum[j] = std::sqrt(std::norm(QL[j]) + std::norm(QR[j]));
                isum[j] = std::sqrt(std::norm(IL[j]) + std::norm(IR[j]));
            }
            if (c.power > 0.0) {
                Config e = c;
                e.beta = 1.0, e.power = 1.0;
                meanShares(e, isum, qsum, h, gl);  // gl = I / (I + Q)
            }
            for (int j = 0; j < kBins; ++j) {
                double g = 0.0;
                if (c.power > 0.0) {
                    const double i = gl[j], q = 1.0 - gl[j];  // fractions of I + Q
                    g = i > 1e-30 ? std::pow(std::min(1.0, q / i), c.power) : 1.0;
                }
                AL[j] = QL[j] + g * IL[j], AR[j] = QR[j] + g * IR[j];
            }
        } else if (c.method == Method::Split) {
            std::vector<Complex> M(kBins);
            for (int j = 0; j < kBins; ++j) M[j] = 0.5 * (AL[j] + AR[j]);
            if (c.balance) {
                Config e = c;
                e.method = Method::Both, e.over = 0.0;  // ambienceGains' plain energies: p = min(A, B)
                ambienceGains(e, AL, AR, h, gl, gr);   // gl = p / A, gr = p / B
                for (int j = 0; j < kBins; ++j) {
                    const double a = gl[j], b = gr[j];  // min/A, min/B: one of them is 1
                    const double ratio = std::min(a, b);  // min(A,B) / max(A,B)
                    gl[j] = 2.0 * std::sqrt(ratio) / (1.0 + ratio);
                }
            } else {
                meanShares(c, M, C, h, gl);
            }
            for (int j = 0; j < kBins; ++j) {
                const Complex d = (c.balance ? gl[j] : 1.0) * 0.5 * (AL[j] - AR[j]);
                const Complex m = c.balance ? 0.0 : gl[j] * M[j];
                AL[j] = d + m, AR[j] = m - d;
            }
        } else if (c.method != Method::Direct) {
            ambienceGains(c, AL, AR, h, gl, gr);
            for (int j = 0; j < kBins; ++j) AL[j] *= gl[j], AR[j] *= gr[j];
        }
        for (auto& b : bufs) b.assign(kN, Complex(0.0));
        for (int j = 0; j < kBins; ++j) {
            const Complex speakerBins[kSceneChannels] = {SL[j] - AL[j], SR[j] - AR[j], kFold * (C[j] + C[j]), 0.0,
                                                         AL[j] / kFold, AR[j] / kFold};
            for (int ch = 0; ch < kSceneChannels; ++ch) {
                bufs[ch][j] = speakerBins[ch];
                if (j > 0 && j < kN / 2) bufs[ch][kN - j] = std::conj(speakerBins[ch]);
            }
        }
        for (int ch = 0; ch < kSceneChannels; ++ch) {
            if (ch == 3) continue;
            fft(bufs[ch], true);
            for (int i = 0; i < kN; ++i) acc[ch][start + i] += bufs[ch][i].real() / kN * hann[i] * hann[i] / norm;
        }
    }
    double worst = 0.0;
    for (int t = 0; t < frames; ++t) {
        for (int ch = 0; ch < kSceneChannels; ++ch) out[ch][t] = float(acc[ch][t + pad]);
        const double fl = double(out[0][t]) + kFold * (double(out[2][t]) + double(out[4][t]));
        const double fr = double(out[1][t]) + kFold * (double(out[2][t]) + double(out[5][t]));
        worst = std::max(worst, std::max(std::fabs(fl - l[t]), std::fabs(fr - r[t])));
    }
    *foldError = worst;
    return out;
}

std::vector<Config> configs() {
    std::vector<Config> all;
    all.push_back({"direct"});
    {
        // The engine's estimate (engine/lane_window.h, ambienceBins).
        Config c;
        c.method = Method::AntiPhase, c.binRadius = 8, c.windows = 1, c.power = 1.0;
        c.meanReference = true, c.floorCoherence = 0.2;
        c.name = "engine";
        all.push_back(c);
    }
    for (double q : {1.0, 1.5, 2.0, 3.0})
        for (int radius : {0, 1})
            for (int windows : {1, 2}) {
                if (q == 1.0 && radius == 0 && windows == 1) continue;
                Config c;
                c.centerPower = q, c.centerRadius = radius, c.centerWindows = windows;
                char name[64];
                std::snprintf(name, sizeof name, "center q%g r%d w%d", q, radius, windows);
                c.name = name;
                all.push_back(c);
            }
    {
        Config c;
        c.method = Method::Split, c.name = "split none";
        all.push_back(c);
    }
    for (int radius : {1, 2, 4})
        for (int windows : {1, 2, 4, 8})
            for (double power : {1.0, 2.0, 4.0}) {
                Config c;
                c.method = Method::AntiPhase, c.binRadius = radius, c.windows = windows, c.power = power;
                char name[64];
                std::snprintf(name, sizeof name, "anti r%d w%d p%g", radius, windows, power);
                c.name = name;
                all.push_back(c);
            }
    for (int radius : {4, 8})
        for (double floor : {0.0, 0.2, 0.36}) {
            Config c;
            c.method = Method::AntiPhase, c.binRadius = radius, c.windows = 1, c.power = 1.0;
            c.meanReference = true, c.onRemainder = true, c.floorCoherence = floor, c.statisticsOfS = true;
            char name[64];
            std::snprintf(name, sizeof name, "anti4s r%d w1 f%g", radius, floor);
            c.name = name;
            all.push_back(c);
        }
    for (int radius : {4, 8})
        for (int windows : {1, 2})
            for (double floor : {0.2, 0.3, 0.4, 0.5}) {
                Config c;
                c.method = Method::AntiPhase, c.binRadius = radius, c.windows = windows, c.power = 1.0;
                c.meanReference = true, c.onRemainder = true, c.floorCoherence = floor;
                char name[64];
                std::snprintf(name, sizeof name, "anti4f r%d w%d f%g", radius, windows, floor);
                c.name = name;
                all.push_back(c);
            }
    for (int radius : {2, 4, 8})
        for (int windows : {1, 2})
            for (double over : {0.75, 0.9, 1.0}) {
                Config c;
                c.method = Method::AntiPhase, c.binRadius = radius, c.windows = windows, c.power = 1.0;
                c.meanReference = true, c.over = over, c.onRemainder = true;
                char name[64];
                std::snprintf(name, sizeof name, "anti4m r%d w%d p1 o%g", radius, windows, over);
                c.name = name;
                all.push_back(c);
            }
    for (int radius : {4, 8, 16})
        for (int windows : {1, 2})
            for (double over : {0.6, 0.75, 0.9}) {
                Config c;
                c.method = Method::AntiPhase, c.binRadius = radius, c.windows = windows, c.power = 1.0;
                c.meanReference = true, c.over = over;
                char name[64];
                std::snprintf(name, sizeof name, "anti4w r%d w%d p1 o%g", radius, windows, over);
                c.name = name;
                all.push_back(c);
            }
    for (int radius : {1, 2, 4})
        for (int windows : {1, 2, 4, 8})
            for (double power : {1.0, 2.0})
                for (double over : {1.0, 0.75}) {
                    Config c;
                    c.method = Method::AntiPhase, c.binRadius = radius, c.windows = windows, c.power = power;
                    c.meanReference = true, c.over = over;
                    char name[64];
                    std::snprintf(name, sizeof name, "anti4 r%d w%d p%g o%g", radius, windows, power, over);
                    c.name = name;
                    all.push_back(c);
                }
    for (int radius : {1, 2})
        for (int windows : {1, 2, 4})
            for (double power : {1.5, 3.0})
                for (double over : {0.5, 0.75}) {
                    Config c;
                    c.method = Method::AntiPhase, c.binRadius = radius, c.windows = windows, c.power = power;
                    c.inPhaseOnly = true, c.over = over;
                    char name[64];
                    std::snprintf(name, sizeof name, "anti3 r%d w%d p%g o%g", radius, windows, power, over);
                    c.name = name;
                    all.push_back(c);
                }
    for (int radius : {1, 2, 4})
        for (int windows : {1, 2, 4, 8})
            for (double power : {1.0, 2.0}) {
                Config c;
                c.method = Method::AntiPhase, c.binRadius = radius, c.windows = windows, c.power = power;
                c.inPhaseOnly = true;
                char name[64];
                std::snprintf(name, sizeof name, "anti2 r%d w%d p%g", radius, windows, power);
                c.name = name;
                all.push_back(c);
            }
    for (bool masks : {true, false}) {
        Config c;
        c.method = Method::Quadrature, c.directMasks = masks, c.power = 0.0;
        c.name = masks ? "quad masks none" : "quad s none";
        all.push_back(c);
        for (int radius : {0, 1, 2})
            for (int windows : {1, 2, 4})
                for (double power : {1.0, 2.0, 4.0}) {
                    c.binRadius = radius, c.windows = windows, c.power = power;
                    char name[64];
                    std::snprintf(name, sizeof name, "quad %s r%d w%d p%g", masks ? "masks" : "s", radius, windows,
                                  power);
                    c.name = name;
                    all.push_back(c);
                }
    }
    for (int radius : {0, 1, 2, 4})
        for (int windows : {1, 2, 4}) {
            Config c;
            c.method = Method::Split, c.binRadius = radius, c.windows = windows, c.balance = true;
            c.name = "split balance r" + std::to_string(radius) + " w" + std::to_string(windows);
            all.push_back(c);
        }
    for (int radius : {0, 1, 2})
        for (int windows : {1, 2, 4})
            for (double beta : {1.0, 4.0, 16.0})
                for (double power : {1.0, 2.0}) {
                    Config c;
                    c.method = Method::Split, c.binRadius = radius, c.windows = windows, c.beta = beta, c.power = power;
                    char name[64];
                    std::snprintf(name, sizeof name, "split r%d w%d b%g p%g", radius, windows, beta, power);
                    c.name = name;
                    all.push_back(c);
                }
    for (int radius : {1, 2, 3})
        for (int windows : {1, 2})
            for (double power : {0.5, 1.0, 2.0})
                for (double over : {1.0, 0.9, 0.75}) {
                    Config c;
                    c.method = Method::Both, c.binRadius = radius, c.windows = windows, c.power = power, c.over = over;
                    char name[64];
                    std::snprintf(name, sizeof name, "tune r%d w%d p%.1f o%.2f", radius, windows, power, over);
                    c.name = name;
                    all.push_back(c);
                }
    for (Method m : {Method::Coherence, Method::Both})
        for (int radius : {0, 1, 2, 4})
            for (int windows : {1, 2, 4, 8})
                for (bool inPhase : {false, true}) {
                    Config c;
                    c.method = m, c.binRadius = radius, c.windows = windows, c.inPhaseOnly = inPhase;
                    c.name = std::string(m == Method::Both ? "both" : "coh") + " r" + std::to_string(radius) + " w" +
                             std::to_string(windows) + (inPhase ? " re" : " abs");
                    all.push_back(c);
                }
    return all;
}

}  // namespace

int main(int argc, char** argv) {
    const Channels stems = sceneStems(true), dry = sceneStems(false), mute = sceneStems(true, false);
    std::vector<float> l, r, dl, dr, ml, mr;
    sceneFold(stems, l, r), sceneFold(dry, dl, dr), sceneFold(mute, ml, mr);
    for (const Config& c : configs()) {
        bool wanted = argc < 2;
        for (int i = 1; i < argc; ++i) wanted = wanted || c.name.rfind(argv[i], 0) == 0;
        if (!wanted) continue;
        double fold = 0, unused = 0;
        const Channels full = runModel(c, l, r, &fold), direct = runModel(c, dl, dr, &unused),
                       silent = runModel(c, ml, mr, &unused);
        const SceneScores s = sceneScores(stems, full, direct, silent, 0);
        printScores(c.name.c_str(), s);
        std::printf("%18s dialogue against ambience in SL+SR, relative to the stems: %.1f dB\n", "",
                    s.leak - s.ambienceShare);
        std::printf("%18s fold-back max error %.2g\n", "", fold);
        std::fflush(stdout);
    }
    return 0;
}
