// What listeners hear, on scenes built from known stems (bench/quality/stems.h):
// the classic and the clean mask, the Mix presets, and ffmpeg's
// dialoguenhance as the peer, scored as scale-invariant SDR against the
// stems; the mask's flutter; a panned voice taken at its position; dialogue
// lifted over its bed; the first 100 ms of a file that starts on a voice.
// Prints tables; nothing is asserted (docs/mask.md quotes a run).
//
//   cmake --preset bench && cmake --build --preset bench --target listener_quality
//   build/bench/bin/listener_quality [WORK_DIR]   (ffmpeg on PATH for the peer)
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/quality/stems.h"
#include "effects/parameters.h"
#include "effects/presets.h"
#include "effects/settings.h"
#include "effects/file_edges.h"
#include "engine/engine.h"

namespace {

// Builds twelve-second scenes from synthetic stems, so that both the mix and the wanted voice are
// known exactly, sends them through the engine and prints how near the output comes. main pans and
// mixes the stems into scenes; run feeds a mix through a new engine and returns its parts lined up
// with that mix; siSdr, shareDb, flutter and peak reduce those parts to numbers. maskFlutter
// drives an engine of its own, because it has to read the spectra between hops. The scores compare
// frame t with frame t, so a leftover delay would count as error.
constexpr int kFrames = 12 * kStemRate;
// Multiplied in where a mix is fed to the engine and divided out of what run returns, so the
// stems, targets and scores all stay in the stems' own scale.
constexpr double kScale = 65536.0;
constexpr int kFrom = kStemRate, kTo = kFrames - kStemRate;  // scored: the edges left out
constexpr double kPi = 3.14159265358979323846;

// All three have the mix's length and the stems' scale, and frame t of each belongs to frame t of
// the mix. center and sides are taken before the levels; mixed has the two level gains applied.
struct Parts {
    Stereo center, sides, mixed;
};

// The engine's center and sides of a mix, aligned with it, and their mix at
// the levels; wholeFile: the file's own edges (effects/whole_file.h), else a
// stream from silence.
Parts run(const Stereo& mix, const EffectParams& params, bool wholeFile = false) {
    const EngineSettings settings = engineSettingsFor(EffectKind::Center, params, kStemRate);
    // Works on a scaled copy, since mix is also the reference that callers score against.
    const int n = int(mix.size());
    Stereo input(n);
    for (int t = 0; t < n; ++t) input[t] = StereoFrame{mix[t].left * kScale, mix[t].right * kScale};
    // Positions fed: from -lead (a whole file's mirrored start) to the
    // latency past the end (the mirrored end, or silence).
    EngineOwner engine(new EngineState());
    engineStart(*engine);
    engineReserveBlocks(*engine, kFloatStreamBlocks);
    engineConfigure(*engine, settings);
    // The extra kEngineLatency frames push the last real frames out of the engine. Without a lead,
    // output frame k answers input frame k - kEngineLatency, so feeding only n frames would lose
    // the end of the mix.
    const int lead = wholeFile ? kEdgeLead : 0, total = lead + n + kEngineLatency;
    Stereo fed(static_cast<size_t>(total)), got(static_cast<size_t>(total)), late(static_cast<size_t>(total));
    for (int k = 0; k < total; ++k) {
        const int at = k - lead;
        fed[size_t(k)] = at >= 0 && at < n ? input[size_t(at)]
                         : wholeFile       ? input[size_t(mirroredFrame(at, n))]
                                           : StereoFrame{0.0, 0.0};
    }
    // Calls of at most 4096 frames, the last one shorter: 10000 frames go in as 4096, 4096 and
    // 1808.
    for (int k = 0; k < total; k += 4096) {
        const int count = std::min(4096, total - k);
        engineProcessDelayed(*engine, &fed[size_t(k)], count, &got[size_t(k)], &late[size_t(k)]);
    }
    // Drops the answer to the lead and the latency, which leaves exactly n frames, the first
    // answering mix frame 0. With the center aligned this way, the undelayed input can stand in
    // for the delayed signal in the two calls below.
    Stereo center(got.begin() + lead + kEngineLatency, got.end()), delayed(input);
    Parts out{Stereo(n), Stereo(n), Stereo(n)};
    const double cg = levelGain(params[ParamCenterLevel]), sg = levelGain(params[ParamSidesLevel]);
    engineSidesFromCenter(delayed.data(), center.data(), out.sides.data(), n);
    engineMix(delayed.data(), center.data(), out.mixed.data(), n, cg, sg);
    // Scaling down comes last because the sides and the mix are computed from input and center in
    // the engine scale. The sides and mixed frames are rescaled in place, so each may pass through
    // here only once.
    for (int t = 0; t < n; ++t) {
        out.center[t] = StereoFrame{center[t].left / kScale, center[t].right / kScale};
        out.sides[t] = StereoFrame{out.sides[t].left / kScale, out.sides[t].right / kScale};
        out.mixed[t] = StereoFrame{out.mixed[t].left / kScale, out.mixed[t].right / kScale};
    }
    return out;
}

// Scale-invariant SDR over both channels, kFrom .. kTo.
double siSdr(const Stereo& reference, const Stereo& estimate) {
    // The gain that best fits the reference to the estimate. It makes the score blind to loudness:
    // doubling the estimate doubles a and multiplies both target and error by four, so their ratio
    // stays the same.
    const double a = leastSquaresGain(reference, estimate, kFrom, kTo);
    double target = 0.0, error = 0.0;
    for (int t = kFrom; t < kTo; ++t) {
        const double l = a * reference[t].left, r = a * reference[t].right;
        target += l * l + r * r;
        // Whatever the scaled reference doesn't explain is error, be it other stems, artefacts or
        // a shift in time. Both channels share the one gain, so a wrong balance between them costs
        // score too.
        error += (estimate[t].left - l) * (estimate[t].left - l) + (estimate[t].right - r) * (estimate[t].right - r);
    }
    return 10.0 * std::log10(target / error);
}

// The least-squares share of a stem in y, in dB (how much of it y holds).
double shareDb(const Stereo& stem, const Stereo& y) {
    // The absolute value counts a stem with flipped polarity like an upright one. The 1e-12 keeps
    // the logarithm finite when nothing of the stem is left: a share of 0 reads -240 dB, a share
    // of 0.5 about -6 dB.
    return 20.0 * std::log10(std::fabs(leastSquaresGain(stem, y, kFrom, kTo)) + 1e-12);
}

// The largest absolute sample of either channel over the whole signal, including the edges that
// the scores leave out.
double peak(const Stereo& y) {
    double p = 0.0;
    for (const StereoFrame& f : y) p = std::max({p, std::fabs(f.left), std::fabs(f.right)});
    return p;
}

// b must have at least as many frames as a, since a's length sets the loop.
Stereo minus(const Stereo& a, const Stereo& b) {
    Stereo out(a.size());
    for (size_t t = 0; t < a.size(); ++t) out[t] = StereoFrame{a[t].left - b[t].left, a[t].right - b[t].right};
    return out;
}

// A stereo room for a mono stem: per channel four combs and two all-passes
// of their own lengths (Schroeder), so the two tails are uncorrelated.
Stereo reverb(const Mono& dry, double level) {
    // Only the tail is returned, without the dry sound, so the caller adds the voice itself.
    Stereo out(dry.size(), StereoFrame{0.0, 0.0});
    const int combs[2][4] = {{1557, 1617, 1491, 1422}, {1277, 1356, 1188, 1116}};
    const int passes[2][2] = {{225, 556}, {341, 441}};
    for (int ch = 0; ch < 2; ++ch) {
        Mono wet(dry.size(), 0.0);
        for (int c = 0; c < 4; ++c) {
            // A circular buffer of d frames: the slot t % d still holds what was written d frames
            // earlier, until this step overwrites it. It starts at zero, so a comb is silent for
            // its first d frames.
            std::vector<double> line(size_t(combs[ch][c]) * 3, 0.0);
            const int d = combs[ch][c] * 3;  // 100 - 110 ms
            for (size_t t = 0; t < dry.size(); ++t) {
                const double y = line[t % d];
                // The old value must be read before this write. Feeding 0.84 of it back makes a
                // click return after d, 2d and 3d frames at 1, 0.84 and about 0.71; a factor of 1
                // or more would never die away.
                line[t % d] = dry[t] + 0.84 * y;
                wet[t] += y;
            }
        }
        for (int a = 0; a < 2; ++a) {
            std::vector<double> line(size_t(passes[ch][a]), 0.0);
            const int d = passes[ch][a];
            for (size_t t = 0; t < dry.size(); ++t) {
                const double delayed = line[t % d];
                // A Schroeder all-pass: the same 0.5 is used in the feedback here and, negated, in
                // the feedforward below, which keeps the gain equal at all frequencies while one
                // echo becomes many. The two factors have to change together.
                const double x = wet[t] + 0.5 * delayed;
                line[t % d] = x;
                wet[t] = delayed - 0.5 * x;
            }
        }
        double e = 0.0, w = 0.0;
        for (size_t t = 0; t < dry.size(); ++t) e += dry[t] * dry[t], w += wet[t] * wet[t];
        // Sets the tail's RMS to level times that of the dry stem, for each channel by itself, so
        // level 0.5 gives a quarter of the energy, about 6 dB below. The stem has to sound long
        // enough to reach the comb outputs, or w is zero.
        const double g = level * std::sqrt(e / w);
        for (size_t t = 0; t < dry.size(); ++t) (ch ? out[t].right : out[t].left) = g * wet[t];
    }
    return out;
}

// The mask as a listener meets it: per hop of 2048 frames and bin of a
// 4096-point Hann STFT, the center's mid over the input's mid (0 .. 1),
// where the input is within 40 dB of the hop's loudest bin; the mean change
// from hop to hop.
void fft(std::vector<std::complex<double>>& x) {
    // An in-place radix-2 forward transform without scaling. The length must be a power of two,
    // since the bit reversal and the doubling passes both rely on it.
    const size_t n = x.size();
    // Puts the input in bit-reversed order. j counts along with i but carries from the top bit
    // down: for n = 8, i = 1, 2, 3 gives j = 4, 2, 6. Swapping only when i < j exchanges each pair
    // once; without that test the second visit would undo the first.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(x[i], x[j]);
    }
    // Joins neighbouring transforms of len / 2 points into one of len points, 12 passes for 4096.
    // The twiddle v starts again at 1 in each block, so the rounding of its repeated products
    // can't build up across blocks.
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -2.0 * kPi / double(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> v = 1.0;
            for (size_t k = 0; k < len / 2; ++k, v *= w) {
                const std::complex<double> a = x[i + k], b = x[i + k + len / 2] * v;
                x[i + k] = a + b;
                x[i + k + len / 2] = a - b;
            }
        }
    }
}

// Reads size frames from at on, all of which must lie inside y. Taking half the sum of the
// channels means that anti-phase content cancels and doesn't show in the result.
std::vector<std::complex<double>> midSpectrum(const Stereo& y, int at, int size) {
    std::vector<std::complex<double>> x(size_t(size), 0.0);
    for (int k = 0; k < size; ++k) {
        // Dividing by size rather than size - 1 gives the periodic Hann window, whose copies half
        // a window apart add up to a constant 1.
        const double w = 0.5 - 0.5 * std::cos(2.0 * kPi * k / size);
        x[size_t(k)] = w * 0.5 * (y[size_t(at + k)].left + y[size_t(at + k)].right);
    }
    fft(x);
    return x;
}

// Both signals must be aligned, since each window is cut at the same frame from the two. A lower
// result means steadier gains, not a better separation: a center that is always silent scores 0.
double flutter(const Stereo& input, const Stereo& center) {
    constexpr int kSize = 4096, kStep = 2048;
    std::vector<double> last;
    double change = 0.0;
    long count = 0;
    for (int at = kFrom; at + kSize <= kTo; at += kStep) {
        const auto m = midSpectrum(input, at, kSize), c = midSpectrum(center, at, kSize);
        double loudest = 0.0;
        for (int j = 1; j < kSize / 2; ++j) loudest = std::max(loudest, std::norm(m[size_t(j)]));
        // -1 marks a bin as not counted, which no real gain can be. Bin 0 keeps the mark.
        std::vector<double> gain(kSize / 2, -1.0);
        for (int j = 1; j < kSize / 2; ++j) {
            // std::norm is the squared magnitude, so the factor 1e-4 is the 40 dB limit. Quieter
            // bins would give ratios that are mostly noise.
            if (std::norm(m[size_t(j)]) < loudest * 1e-4) continue;
            // The cap stops a bin where the input's mid nearly cancels from dominating the mean.
            // The order of the arguments matters: in a silent window the ratio is 0 / 0, and
            // std::min(1.0, NaN) returns 1.0.
            gain[size_t(j)] = std::min(1.0, std::abs(c[size_t(j)]) / std::abs(m[size_t(j)]));
        }
        // last is empty at the first window, so counting starts with the second. A bin counts only
        // if it was loud enough in both windows; an onset or an ending is therefore not taken for
        // flutter.
        for (size_t j = 0; j < last.size(); ++j) {
            if (gain[j] < 0.0 || last[j] < 0.0) continue;
            change += std::fabs(gain[j] - last[j]);
            ++count;
        }
        last = gain;
    }
    return count ? change / double(count) : 0.0;
}

// The mask itself: per window of the engine (driven one hop at a time) and
// bin, the share of the sum it applied, 1 - |difference| / |sum| (classic,
// which can go below 0) or the clean mask's share from its smoothed
// energies; the mean change from window to window over the bins within
// 40 dB of the window's loudest.
double maskFlutter(const Stereo& mix, double mask) {
    EffectParams params = defaultParams();
    params[ParamMask] = mask;
    EngineOwner engine(new EngineState());
    engineStart(*engine);
    engineReserveBlocks(*engine, kMaxBlocks);
    engineConfigure(*engine, engineSettingsFor(EffectKind::Center, params, kStemRate));
    Stereo in(kHop), out(kHop);
    std::vector<double> last, share(kHalfWindow);
    double change = 0.0;
    long count = 0;
    // One hop per call, so that the spectra and mask energies can be read after each window,
    // before the next one replaces them. The audio in out is not used.
    for (int at = 0; at + kHop <= kTo; at += kHop) {
        for (int t = 0; t < kHop; ++t) in[size_t(t)] = StereoFrame{mix[size_t(at + t)].left * kScale, mix[size_t(at + t)].right * kScale};
        engineProcessFrames(*engine, in.data(), kHop, out.data());
        const EngineState& e = *engine;
        // Comes after the processing on purpose: the first second still runs through the engine
        // and fills its history, and only its measurement is skipped.
        if (at < kFrom) continue;
        std::vector<double> sum(kHalfWindow, 0.0);
        double loudest = 0.0;
        for (int j = 1; j < kHalfWindow; ++j) {
            const double a = e.leftSpectrum[j], b = e.leftSpectrum[kWindowSize - j];
            const double c = e.rightSpectrum[j], d = e.rightSpectrum[kWindowSize - j];
            // The Hartley pairs of both channels give the sum (T, O) and the difference (G, W) of
            // the channels. T * T + O * O is four times the power of left plus right, and G and W
            // carry the same factor, so it cancels in the share.
            const double T = (a + b) + (c + d), O = (a - b) + (c - d), G = (a + b) - (c + d), W = (a - b) - (c - d);
            sum[size_t(j)] = T * T + O * O;
            loudest = std::max(loudest, sum[size_t(j)]);
            if (mask == kMaskClassic) {
                // With left 1 and right 0.5 the share is 1 - 0.5 / 1.5, about 0.67; with one
                // channel silent it is 0; with right at -0.5 it is 1 - 1.5 / 0.5 = -2. The 1e-300
                // avoids a division by zero.
                share[size_t(j)] = 1.0 - std::sqrt((W * W + G * G) / std::max(sum[size_t(j)], 1e-300));
            } else {
                // The energies of two windows are kept in slots 0 and 1, and ^ 1 picks the other
                // one.
                const int now = e.maskLast, before = e.maskLast ^ 1;
                // Weights 1, 2, 1 over neighbouring bins. For the bins visited here it reads
                // entries 0 to kHalfWindow, one past the last bin of the loop. S and D use the
                // same weights, so their ratio needs no normalising.
                auto near = [j](const double* x) { return (x[j - 1] + x[j + 1]) + 2.0 * x[j]; };
                const double S = near(e.maskSum[now]) + near(e.maskSum[before]);
                const double D = near(e.maskDiff[now]) + near(e.maskDiff[before]);
                share[size_t(j)] = std::max(0.0, 1.0 - std::sqrt(D / std::max(S, 1e-300)));
            }
        }
        // -1 can't serve as the mark here as it does in flutter, because it is a possible classic
        // share: the difference twice as strong as the sum gives exactly that.
        for (int j = 1; j < kHalfWindow; ++j)
            if (sum[size_t(j)] < loudest * 1e-4) share[size_t(j)] = -9.0;  // not counted
        for (size_t j = 0; j < last.size(); ++j) {
            if (share[j] == -9.0 || last[j] == -9.0) continue;
            change += std::fabs(share[j] - last[j]);
            ++count;
        }
        last = share;
    }
    return change / double(count);
}

// ffmpeg's dialoguenhance (its FC channel, on both channels) of a mix,
// aligned with it by the lag (0 .. 8192) that best matches the target; empty
// without ffmpeg.
Stereo dialoguenhance(const std::string& dir, const Stereo& mix, const Stereo& target) {
    // Each call writes the same two files in dir, so two runs at once need directories of their
    // own.
    const std::string in = dir + "/listener_in.f32", out = dir + "/listener_out.f32";
    FILE* f = std::fopen(in.c_str(), "wb");
    if (!f) return {};
    for (const StereoFrame& s : mix) {
        const float v[2] = {float(s.left), float(s.right)};
        std::fwrite(v, sizeof v, 1, f);
    }
    // Closing has to come before the command: it flushes the buffered samples, and ffmpeg would
    // otherwise read a truncated file.
    std::fclose(f);
    const std::string command = "ffmpeg -y -v error -f f32le -ar " + std::to_string(kStemRate) + " -ac 2 -i " + in +
                                " -af dialoguenhance -f f32le " + out;
    if (std::system(command.c_str()) != 0) return {};
    f = std::fopen(out.c_str(), "rb");
    if (!f) return {};
    std::vector<float> fc;
    // The filter's output has three interleaved channels with the front center last, hence v[2].
    // An incomplete frame at the end is dropped.
    float v[3];
    while (std::fread(v, sizeof v, 1, f) == 1) fc.push_back(v[2]);
    std::fclose(f);
    int bestLag = 0;
    double best = -1e300;
    // Tries each lag with a dot product over half a second, using every second frame to save time.
    // The strict comparison keeps the smallest lag on a tie. The sum is signed, so an inverted
    // match is not picked.
    for (int lag = 0; lag <= 8192; lag += 1) {
        double dot = 0.0;
        for (int t = kFrom; t < kFrom + kStemRate / 2; t += 2)
            if (size_t(t + lag) < fc.size()) dot += fc[size_t(t + lag)] * (target[size_t(t)].left + target[size_t(t)].right);
        if (dot > best) best = dot, bestLag = lag;
    }
    // Frames past the end of the shifted output stay zero, so the result has the mix's length as
    // the scores need.
    Stereo y(mix.size(), StereoFrame{0.0, 0.0});
    for (size_t t = 0; t < y.size(); ++t)
        if (t + size_t(bestLag) < fc.size()) y[t] = StereoFrame{fc[t + size_t(bestLag)], fc[t + size_t(bestLag)]};
    return y;
}

// The label must match exactly. A renamed preset stops the program here instead of letting a table
// be printed for the wrong settings.
const MixPreset& preset(const char* label) {
    for (const MixPreset& p : kMixPresets)
        if (std::string(p.label) == label) return p;
    std::abort();
}

// Controls that the preset doesn't list keep their default values.
EffectParams paramsOf(const MixPreset& p) {
    EffectParams params = defaultParams();
    PresetControl controls[kMaxPresetControls];
    const int count = presetControls(p, controls);
    for (int i = 0; i < count; ++i) params[controls[i].id] = controls[i].value;
    return params;
}

EffectParams maskParams(double mask, double position = 0.0, double width = 1.0) {
    EffectParams params = defaultParams();
    params[ParamMask] = mask;
    params[ParamPosition] = position;
    params[ParamWidth] = width;
    return params;
}

struct Scene {
    const char* name;
    Stereo mix;
    Stereo target;  // what the center should be
};

void row(const char* what, double value, const char* unit = "dB") { std::printf("  %-66s %7.2f %s\n", what, value, unit); }

}  // namespace

int main(int argc, char** argv) {
    const std::string dir = argc > 1 ? argv[1] : "/tmp";
    const Mono voiceMono = synthVoice(kFrames, false), speechMono = synthVoice(kFrames, true);
    const Stereo guitar = pan(synthGuitar(kFrames), -0.7), pad = pan(synthPad(kFrames), 0.6);
    const Stereo hats = pan(synthHats(kFrames), 0.35);
    const Stereo kick = pan(synthKick(kFrames), 0.0), bass = pan(synthBass(kFrames), 0.0);
    const Stereo voice = pan(voiceMono, 0.0), speech = pan(speechMono, 0.0);
    const Stereo room = reverb(voiceMono, 0.5);
    // The room belongs to the target of the reverberant scene, so a center that drops the reverb
    // loses score there.
    const Stereo wetVoice = mixOf({&voice, &room});
    const Stereo pannedVoice = pan(voiceMono, 0.25), leftSpeech = pan(speechMono, -0.5);
    const Stereo offSpeech = pan(speechMono, -0.15);
    const Stereo nearGuitar = pan(synthGuitar(kFrames), -0.15), nearPad = pan(synthPad(kFrames), 0.1);
    const Stereo nearHats = pan(synthHats(kFrames), 0.2);
    const Stereo wideGuitar = pan(synthGuitar(kFrames), -1.0), widePad = pan(synthPad(kFrames), 1.0);
    Stereo antiPad = pan(synthPad(kFrames), 0.0);
    // Almost opposite channels: the sum is 0.01 of the left channel and the difference 1.99, which
    // nearly cancels the pad in the mid while it stays loud in each channel.
    for (StereoFrame& f : antiPad) f.right = -0.99 * f.left;
    const Stereo bed = mixOf({&guitar, &pad, &kick, &bass});

    // The order is part of the code: the tables below pick scenes by index, 0 for the dry voice, 6
    // for the dialogue and 7 for karaoke among them. Add new scenes at the end.
    std::vector<Scene> scenes = {
        {"dry voice", mixOf({&voice, &guitar, &pad, &hats}), voice},
        {"reverberant voice", mixOf({&wetVoice, &guitar, &pad, &hats}), wetVoice},
        {"voice panned 25 %", mixOf({&pannedVoice, &guitar, &pad, &hats}), pannedVoice},
        {"two voices (one at -50 %)", mixOf({&voice, &leftSpeech, &pad}), voice},
        {"nearly mono", mixOf({&voice, &nearGuitar, &nearPad, &nearHats}), voice},
        {"very wide", mixOf({&voice, &wideGuitar, &widePad, &hats}), voice},
        {"dialogue off-center (-15 %)", mixOf({&offSpeech, &bed}), offSpeech},
        {"karaoke, centered bass and kick", mixOf({&voice, &guitar, &pad, &hats, &kick, &bass}), voice},
        {"anti-phase pad", mixOf({&voice, &antiPad, &guitar}), voice},
    };

    const EffectParams classic = maskParams(kMaskClassic), clean = maskParams(kMaskClean);
    const EffectParams acappella = paramsOf(preset("A cappella"));
    std::printf("Center SI-SDR against the voice (dB): classic, clean, A cappella preset, dialoguenhance\n");
    double sums[4] = {0, 0, 0, 0};
    int peerWins = 0, peerCount = 0;
    for (const Scene& s : scenes) {
        const double a = siSdr(s.target, run(s.mix, classic).center);
        const double b = siSdr(s.target, run(s.mix, clean).center);
        // The preset is scored on mixed, because its levels are part of what it does; the two
        // plain masks are scored on the bare center.
        const double c = siSdr(s.target, run(s.mix, acappella).mixed);
        const Stereo peer = dialoguenhance(dir, s.mix, s.target);
        // A single scene without a peer makes the peer's mean and the difference row below NaN,
        // while the count of wins only takes in scenes where the peer ran.
        const double d = peer.empty() ? NAN : siSdr(s.target, peer);
        std::printf("  %-34s %7.2f %7.2f %7.2f %7.2f\n", s.name, a, b, c, d);
        sums[0] += a, sums[1] += b, sums[2] += c, sums[3] += d;
        if (!peer.empty()) ++peerCount, peerWins += d > c;
    }
    const double n = double(scenes.size());
    std::printf("  %-34s %7.2f %7.2f %7.2f %7.2f\n", "mean", sums[0] / n, sums[1] / n, sums[2] / n, sums[3] / n);
    row("A cappella preset minus dialoguenhance, mean (aim >= 2)", (sums[2] - sums[3]) / n);
    std::printf("  dialoguenhance beats the A cappella preset in %d of %d scenes\n", peerWins, peerCount);

    std::printf("Karaoke (the centered voice removed; accompaniment SI-SDR, voice left in it):\n");
    for (int k : {0, 7}) {
        const Scene& s = scenes[size_t(k)];
        // Subtracting the known voice leaves the ideal karaoke track. Of the two numbers printed
        // from it, the SI-SDR should be high and the voice's share low.
        const Stereo accompaniment = minus(s.mix, s.target);
        // The preset before the clean mask: band 150 Hz - 7 kHz, width 1, classic.
        EffectParams today = maskParams(kMaskClassic);
        today[ParamCenterLevel] = kLevelFloorDb;
        today[ParamBandLow] = 150.0;
        today[ParamBandHigh] = 7000.0;
        struct Choice {
            const char* what;
            EffectParams params;
        } choices[] = {{"today's keep bass and drums (classic)", today},
                       {"Karaoke preset", paramsOf(preset("Karaoke"))},
                       {"Karaoke (keep bass and drums) preset", paramsOf(preset("Karaoke (keep bass and drums)"))}};
        for (const Choice& c : choices) {
            const Stereo out = run(s.mix, c.params).mixed;
            std::printf("  %-34s %-38s %6.2f dB, voice %6.2f dB\n", s.name, c.what, siSdr(accompaniment, out),
                        shareDb(s.target, out));
        }
    }

    std::printf("Flutter, classic -> clean: the mask's mean change per window (aim: halved), and as heard\n"
                "(the center's mid over the input's on a 4096-point STFT, per hop of 2048):\n");
    for (int k : {1, 6, 0, 3, 7}) {
        const Scene& s = scenes[size_t(k)];
        // The first pair looks at the mask inside the engine, the second at the finished audio,
        // where overlapping windows also play a part. The printed ratios are clean over classic,
        // so 0.5 means halved.
        const double a = maskFlutter(s.mix, kMaskClassic), b = maskFlutter(s.mix, kMaskClean);
        const double c = flutter(s.mix, run(s.mix, classic).center), d = flutter(s.mix, run(s.mix, clean).center);
        std::printf("  %-34s mask %.4f -> %.4f (%.2f); heard %.4f -> %.4f (%.2f)\n", s.name, a, b, b / a, c, d, d / c);
    }

    std::printf("A voice panned 30 %% left, taken at its position:\n");
    const Stereo leftVoice = pan(voiceMono, -0.3);
    // The same accompaniment around the voice at -0.3 and at 0. Each run is scored against the
    // voice at its own place, so the difference shows what moving the position costs: 0 means
    // nothing, a negative value a loss.
    const Stereo leftSong = mixOf({&leftVoice, &guitar, &pad, &hats}), centerSong = mixOf({&voice, &guitar, &pad, &hats});
    for (double mask : {kMaskClassic, kMaskClean}) {
        for (double width : {1.0, 0.5}) {
            const double atPan = siSdr(leftVoice, run(leftSong, maskParams(mask, -0.3, width)).center);
            const double centered = siSdr(voice, run(centerSong, maskParams(mask, 0.0, width)).center);
            char what[96];
            std::snprintf(what, sizeof what, "%s, width %.1f: at -30 %% minus centered (aim within 0.5)",
                          mask > 0 ? "clean" : "classic", width);
            row(what, atPan - centered);
        }
    }

    std::printf("Dialogue over a film bed (speech at -15 %%): speech-to-background gain, peak\n");
    {
        const Scene& s = scenes[6];
        // The ratio in the untouched mix, taken off each result below, so that the table shows
        // only what a setting gains.
        const double before = speechToBackground(s.target, s.mix, kFrom, kTo);
        EffectParams readme = defaultParams();  // the README's example before: --center-level 6
        readme[ParamCenterLevel] = 6.0;
        readme[ParamMask] = kMaskClassic;
        struct Choice {
            const char* what;
            EffectParams params;
        } choices[] = {{"--center-level 6 (classic; the old example)", readme},
                       {"Dialogue preset", paramsOf(preset("Dialogue"))},
                       {"Dialogue boost preset", paramsOf(preset("Dialogue boost"))}};
        for (const Choice& c : choices) {
            const Stereo out = run(s.mix, c.params).mixed;
            const double gained = speechToBackground(s.target, out, kFrom, kTo) - before;
            std::printf("  %-48s %+6.2f dB, peak %.2f (mix %.2f)\n", c.what, gained, peak(out), peak(s.mix));
        }
    }

    std::printf("A file that starts on a voice: its first 100 ms in the center against the same frames\n"
                "amid the song (the song cut at a sung note):\n");
    {
        // The search starts at the middle of the song and relies on the voice reaching 0.05 before
        // the end. Cutting there makes the file begin abruptly on a sounding voice, the hard case
        // for an engine without any past input.
        const Stereo& song = scenes[0].mix;
        int shift = kFrames / 2;  // a frame where the voice sounds
        while (std::fabs(voice[size_t(shift)].left) < 0.05) ++shift;
        const Stereo cut(song.begin() + shift, song.end());
        const int first = kStemRate / 10;
        auto energy = [&](const Stereo& y, int from) {
            double e = 0.0;
            for (int t = from; t < from + first; ++t)
                e += y[size_t(t)].left * y[size_t(t)].left + y[size_t(t)].right * y[size_t(t)].right;
            return e;
        };
        // The yardstick: the same 100 ms in the uncut song, where the engine has already heard
        // everything before them. The cut runs are measured from frame 0, which is frame shift of
        // the song.
        const double amid = energy(run(song, clean).center, shift);
        for (bool whole : {false, true}) {
            char what[96];
            std::snprintf(what, sizeof what, "clean, %s (aim within 1)", whole ? "the file's edges" : "a stream's fade");
            // A ratio of energies, hence 10 and not 20: 0 dB means the start is as loud as amid
            // the song, and half the energy reads about -3 dB.
            row(what, 10.0 * std::log10(energy(run(cut, clean, whole).center, 0) / amid));
        }
    }
    return 0;
}
