/*
 * Builds a deterministic six-channel test scene, folds it to stereo, and scores an upmix of that
 * stereo by comparing renders. A caller makes the stems with and without ambience or dialogue,
 * folds each variant, runs the same upmixer on each, and hands the outputs to the scoring
 * function. Differences between those outputs isolate what one component contributed, so the
 * variants must agree in everything else. Channel order is that of the name table, and one lag
 * aligns all outputs with the stems.
 */
#include "bench/quality/upmix_scene.h"

#include <cmath>
#include <cstdio>
#include <random>

#include "bench/quality/stems.h"
#include "effects/upmix_layout.h"

const char* const kSceneNames[kSceneChannels] = {"FL", "FR", "FC", "LFE", "SL", "SR"};

namespace {

constexpr int kFrames = 15 * kStemRate;
// Scores cover seconds 2 to 14. The spare last second is also headroom for t + lag, so a lag must
// not exceed kStemRate or the reads run past the end.
constexpr int kFrom = 2 * kStemRate, kTo = kFrames - kStemRate;  // past the fade-ins, before the ends
constexpr double kPi = 3.14159265358979323846;  // M_PI is not in every C library (mingw)

double dot(const std::vector<float>& a, const std::vector<float>& b, int lag = 0) {
    double d = 0.0;
    for (int t = kFrom; t < kTo; ++t) d += double(a[t]) * b[t + lag];
    return d;
}

// Scale-invariant SDR of estimate (at lag) against reference.
double siSdr(const std::vector<float>& ref, const std::vector<float>& est, int lag) {
    // Least-squares gain of the stem within the estimate. Doubling the estimate doubles alpha, s
    // and e alike, so the ratio below stays put; an error with a tenth of the signal's energy
    // gives 10 dB.
    const double alpha = dot(ref, est, lag) / dot(ref, ref);
    double signal = 0.0, error = 0.0;
    for (int t = kFrom; t < kTo; ++t) {
        const double s = alpha * ref[t], e = s - est[t + lag];
        signal += s * s, error += e * e;
    }
    return 10.0 * std::log10(signal / error);
}

// The lag (a multiple of 256 frames up to 8192) at which the center best
// follows the dialogue: ffmpeg's output may carry its window's delay.
int bestLag(const std::vector<float>& dialogue, const std::vector<float>& fc) {
    int best = 0;
    double most = -1.0;
    for (int lag = 0; lag <= 8192; lag += 256) {
        // The magnitude lets a polarity-inverted center match too. With the strict comparison
        // below, ties keep the smallest lag, and a silent center yields 0.
        const double c = std::fabs(dot(dialogue, fc, lag));
        if (c > most) most = c, best = lag;
    }
    return best;
}

// The energy of an output over the scored span, at its lag.
double energy(const std::vector<float>& x, int lag) {
    double e = 0.0;
    for (int t = kFrom; t < kTo; ++t) e += double(x[t + lag]) * x[t + lag];
    return e;
}

}  // namespace

int sceneFrames() { return kFrames; }

Channels sceneStems(bool ambience, bool dialogue) {
    Channels s(kSceneChannels, std::vector<float>(kFrames, 0.0f));
    const Mono voice = synthVoice(kFrames, true), guitar = synthGuitar(kFrames), pad = synthPad(kFrames);
    // The fixed seed gives every call the same noise, so renders with and without dialogue share
    // identical ambience and it cancels when they are subtracted.
    std::mt19937 gen(17);
    std::normal_distribution<double> noise(0.0, 1.0);
    double zl = 0.0, zr = 0.0;
    for (int t = 0; t < kFrames; ++t) {
        s[0][t] = float(0.5 * guitar[t]);
        s[1][t] = float(0.4 * pad[t]);
        s[2][t] = dialogue ? float(0.5 * voice[t]) : 0.0f;
        // Swings between 0.012 and 0.132 over three seconds, so the ambience never fades out
        // entirely.
        const double swell = 0.06 * (1.2 + std::sin(2.0 * kPi * t / (3.0 * kStemRate)));
        // One-pole low-pass per side; separate draws from one generator keep left and right
        // uncorrelated.
        zl += 0.1 * (noise(gen) - zl), zr += 0.1 * (noise(gen) - zr);
        if (ambience) s[4][t] = float(swell * zl), s[5][t] = float(swell * zr);
    }
    return s;
}

void sceneFold(const Channels& s, std::vector<float>& l, std::vector<float>& r) {
    l.assign(kFrames, 0.0f), r.assign(kFrames, 0.0f);
    for (int t = 0; t < kFrames; ++t) {
        l[t] = float(s[0][t] + kFold * (s[2][t] + s[4][t]));
        r[t] = float(s[1][t] + kFold * (s[2][t] + s[5][t]));
    }
}

SceneScores sceneScores(const Channels& stems, const Channels& full, const Channels& direct, const Channels& silent,
                        int lag) {
    SceneScores s;
    // A negative lag asks for a search, made once on the full render and reused for every channel
    // and difference.
    s.lag = lag >= 0 ? lag : bestLag(stems[2], full[2]);
    // Channel 3 is skipped because its stem is all zeros, which would make siSdr divide by zero.
    for (int ch : {0, 1, 2, 4, 5}) s.sdr[ch] = siSdr(stems[ch], full[ch], s.lag);
    double adr[kSceneChannels] = {};
    for (int ch : {0, 1, 4, 5}) {
        std::vector<float> amb(kFrames);
        for (int t = 0; t < kFrames; ++t) amb[t] = full[ch][t] - direct[ch][t];
        adr[ch] = 10.0 * std::log10(energy(amb, s.lag) / energy(direct[ch], s.lag));
    }
    s.adrFronts = (adr[0] + adr[1]) / 2, s.adrSurrounds = (adr[4] + adr[5]) / 2;
    double kept = 0.0, given = 0.0;
    for (int ch : {4, 5}) {
        std::vector<float> amb(kFrames);
        for (int t = 0; t < kFrames; ++t) amb[t] = full[ch][t] - direct[ch][t];
        // Stems carry no delay, hence lag 0 for them. Energies of both sides are summed before the
        // ratio, so half the energy kept reads about -3 dB.
        kept += energy(amb, s.lag), given += energy(stems[ch], 0);
    }
    s.ambienceShare = 10.0 * std::log10(kept / given);
    double speech[kSceneChannels] = {};
    for (int ch : {2, 4, 5}) {
        std::vector<float> part(kFrames);
        for (int t = 0; t < kFrames; ++t) part[t] = full[ch][t] - silent[ch][t];
        speech[ch] = energy(part, s.lag);
    }
    // With 0.005 in each surround against 1 in the center, this gives -20 dB.
    s.leak = 10.0 * std::log10((speech[4] + speech[5]) / speech[2]);
    return s;
}

void printScores(const char* tool, const SceneScores& s) {
    std::printf("%-18s lag %5d |", tool, s.lag);
    for (int ch : {0, 1, 2, 4, 5}) std::printf(" %s %6.1f |", kSceneNames[ch], s.sdr[ch]);
    std::printf(" ADR fronts %6.1f dB, surrounds %6.1f dB, difference %5.1f dB", s.adrFronts, s.adrSurrounds,
                s.adrSurrounds - s.adrFronts);
    std::printf(" | ambience in SL+SR %5.1f dB | dialogue in SL+SR / FC %6.1f dB\n", s.ambienceShare, s.leak);
}
