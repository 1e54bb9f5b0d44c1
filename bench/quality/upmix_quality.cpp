// The upmix's separation, scored on a 5.1 scene from known stems, side by
// side with ffmpeg's `surround` filter on the same stereo:
//   FC dialogue, FL plucked guitar, FR a pad, SL / SR diffuse ambience
//   (uncorrelated noise, low-passed, under a slow swell); no LFE stem (the
//   fold-back leaves the LFE out, so the stereo carries none);
//   folded to stereo with L = FL + k FC + k SL, R likewise (k = sqrt 1/2).
// Per channel: the scale-invariant SDR against its stem, and the
// ambience-to-direct ratio (the output's change when the ambience is added,
// against its output for the direct stems alone), surrounds against fronts;
// and the dialogue's leak into the surrounds: the output's change when the
// dialogue is added, its energy in SL and SR against its energy in FC.
// Needs ffmpeg on PATH for the comparison. Usage: upmix_quality [WORK_DIR]
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/quality/stems.h"
#include "effects/upmix.h"

namespace {

constexpr int kFrames = 15 * kStemRate;
constexpr int kFrom = 2 * kStemRate, kTo = kFrames - kStemRate;  // past the fade-ins, before the ends
constexpr int kChannels = 6;  // FL FR FC LFE SL SR, both tools (ffmpeg's 5.1: FL FR FC LFE BL BR)
const char* const kNames[kChannels] = {"FL", "FR", "FC", "LFE", "SL", "SR"};

using Channels = std::vector<std::vector<float>>;

Channels scene(bool ambience, bool dialogue = true) {
    Channels s(kChannels, std::vector<float>(kFrames, 0.0f));
    const Mono voice = synthVoice(kFrames, true), guitar = synthGuitar(kFrames), pad = synthPad(kFrames);
    std::mt19937 gen(17);
    std::normal_distribution<double> noise(0.0, 1.0);
    double zl = 0.0, zr = 0.0;
    for (int t = 0; t < kFrames; ++t) {
        s[0][t] = float(0.5 * guitar[t]);
        s[1][t] = float(0.4 * pad[t]);
        s[2][t] = dialogue ? float(0.5 * voice[t]) : 0.0f;
        const double swell = 0.06 * (1.2 + std::sin(2.0 * M_PI * t / (3.0 * kStemRate)));
        zl += 0.1 * (noise(gen) - zl), zr += 0.1 * (noise(gen) - zr);
        if (ambience) s[4][t] = float(swell * zl), s[5][t] = float(swell * zr);
    }
    return s;
}

void fold(const Channels& s, std::vector<float>& l, std::vector<float>& r) {
    l.assign(kFrames, 0.0f), r.assign(kFrames, 0.0f);
    for (int t = 0; t < kFrames; ++t) {
        l[t] = float(s[0][t] + kFold * (s[2][t] + s[4][t]));
        r[t] = float(s[1][t] + kFold * (s[2][t] + s[5][t]));
    }
}

Channels ours(const std::vector<float>& l, const std::vector<float>& r) {
    std::unique_ptr<Upmix, void (*)(Upmix*)> upmix(upmixCreate(), upmixDestroy);
    upmixStart(*upmix, kLayouts[kDefaultLayout], defaultParams(), UpmixControls{}, kStemRate);
    const int total = kFrames + kUpmixLatency;
    std::vector<float> il(l), ir(r);
    il.resize(total), ir.resize(total);
    Channels out(kChannels, std::vector<float>(total));
    float* outs[kChannels];
    for (int ch = 0; ch < kChannels; ++ch) outs[ch] = out[ch].data();
    upmixProcess(*upmix, il.data(), ir.data(), outs, total);
    for (auto& c : out) c.erase(c.begin(), c.begin() + kUpmixLatency);
    return out;
}

// ffmpeg -af surround on the stereo; empty when ffmpeg failed.
Channels theirs(const std::string& dir, const std::vector<float>& l, const std::vector<float>& r) {
    const std::string in = dir + "/upmix_quality_in.wav", out = dir + "/upmix_quality_out.wav";
    SF_INFO info{};
    info.samplerate = kStemRate, info.channels = 2, info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(in.c_str(), SFM_WRITE, &info);
    if (!f) return {};
    std::vector<float> frames(2 * kFrames);
    for (int t = 0; t < kFrames; ++t) frames[2 * t] = l[t], frames[2 * t + 1] = r[t];
    sf_writef_float(f, frames.data(), kFrames);
    sf_close(f);
    const std::string command = "ffmpeg -y -v error -i " + in + " -af surround=chl_out=5.1 -c:a pcm_f32le " + out;
    if (std::system(command.c_str()) != 0) return {};
    SF_INFO outInfo{};
    f = sf_open(out.c_str(), SFM_READ, &outInfo);
    if (!f || outInfo.channels != kChannels) return {};
    std::vector<float> all(std::size_t(outInfo.frames) * kChannels);
    sf_readf_float(f, all.data(), outInfo.frames);
    sf_close(f);
    Channels c(kChannels, std::vector<float>(kFrames, 0.0f));
    for (int t = 0; t < kFrames && t < outInfo.frames; ++t)
        for (int ch = 0; ch < kChannels; ++ch) c[ch][t] = all[std::size_t(t) * kChannels + ch];
    return c;
}

double dot(const std::vector<float>& a, const std::vector<float>& b, int lag = 0) {
    double d = 0.0;
    for (int t = kFrom; t < kTo; ++t) d += double(a[t]) * b[t + lag];
    return d;
}

// Scale-invariant SDR of estimate (at lag) against reference.
double siSdr(const std::vector<float>& ref, const std::vector<float>& est, int lag) {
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

void report(const char* tool, const Channels& stems, const Channels& full, const Channels& direct,
            const Channels& silent) {
    const int lag = bestLag(stems[2], full[2]);
    std::printf("%-18s lag %5d |", tool, lag);
    for (int ch : {0, 1, 2, 4, 5}) std::printf(" %s %6.1f |", kNames[ch], siSdr(stems[ch], full[ch], lag));
    double adr[kChannels];
    for (int ch : {0, 1, 4, 5}) {
        std::vector<float> amb(kFrames);
        for (int t = 0; t < kFrames; ++t) amb[t] = full[ch][t] - direct[ch][t];
        adr[ch] = 10.0 * std::log10(energy(amb, lag) / energy(direct[ch], lag));
    }
    const double fronts = (adr[0] + adr[1]) / 2, surrounds = (adr[4] + adr[5]) / 2;
    std::printf(" ADR fronts %6.1f dB, surrounds %6.1f dB, difference %5.1f dB", fronts, surrounds,
                surrounds - fronts);
    double speech[kChannels] = {};
    for (int ch : {2, 4, 5}) {
        std::vector<float> part(kFrames);
        for (int t = 0; t < kFrames; ++t) part[t] = full[ch][t] - silent[ch][t];
        speech[ch] = energy(part, lag);
    }
    std::printf(" | dialogue in SL+SR / FC %6.1f dB\n", 10.0 * std::log10((speech[4] + speech[5]) / speech[2]));
}

}  // namespace

int main(int argc, char** argv) {
    const std::string dir = argc > 1 ? argv[1] : "/tmp";
    const Channels stems = scene(true), dry = scene(false);
    std::vector<float> l, r, dl, dr;
    fold(stems, l, r);
    fold(dry, dl, dr);
    std::printf("5.1 scene folded to stereo, 15 s; SI-SDR per channel against its stem (dB), "
                "ambience-to-direct ratio (ADR)\n");
    const Channels mute = scene(true, false);
    std::vector<float> ml, mr;
    fold(mute, ml, mr);
    report("midsplit --upmix", stems, ours(l, r), ours(dl, dr), ours(ml, mr));
    const Channels full = theirs(dir, l, r), direct = theirs(dir, dl, dr), silent = theirs(dir, ml, mr);
    if (full.empty() || direct.empty() || silent.empty()) {
        std::printf("ffmpeg surround: not run (ffmpeg missing or failed)\n");
        return 0;
    }
    report("ffmpeg surround", stems, full, direct, silent);
    return 0;
}
