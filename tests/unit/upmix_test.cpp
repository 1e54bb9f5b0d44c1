// The upmix: folded back to stereo it is the input at its latency, on every
// layout, whatever the material and the block sizes; the speakers get what
// the method says (a hard-panned source stays in its front, a centered one
// goes to the center, diffuse sound reaches the surrounds, the bass the LFE).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "effects/upmix.h"

namespace {

// Both vectors must have the same length: the helpers below take the frame count from left alone.
struct Stereo {
    std::vector<float> left, right;
};

// One vector per output channel, in the order of layout.order, all of the same length. of() finds
// a channel by its speaker and must be given the layout the upmix ran with, or it returns another
// speaker's samples.
struct Upmixed {
    std::vector<std::vector<float>> channels;
    const std::vector<float>& of(Speaker s, const UpmixLayout& layout) const {
        for (int ch = 0; ch < layout.channels; ++ch)
            if (layout.order[ch] == s) return channels[ch];
        // A speaker the layout lacks gives an empty vector, which callers test with empty() before
        // indexing. It is static so that the returned reference outlives the call.
        static const std::vector<float> none;
        return none;
    }
};

// The stereo input followed by kUpmixLatency frames of silence, upmixed in
// blocks of the sizes given in turn.
Upmixed upmixed(const Stereo& in, const UpmixLayout& layout, const std::vector<int>& blocks,
                const UpmixControls& controls = UpmixControls{}, int rate = 44100) {
    std::unique_ptr<Upmix, void (*)(Upmix*)> upmix(upmixCreate(), upmixDestroy);
    EXPECT_TRUE(upmixStart(*upmix, layout, defaultParams(), controls, rate));
    const int frames = int(in.left.size()) + kUpmixLatency;
    std::vector<float> l(in.left), r(in.right);
    l.resize(frames);
    r.resize(frames);
    Upmixed out;
    out.channels.assign(layout.channels, std::vector<float>(frames));
    for (int done = 0, b = 0; done < frames; ++b) {
        const int n = std::min(blocks[b % blocks.size()], frames - done);
        float* outs[kMaxUpmixChannels];
        for (int ch = 0; ch < layout.channels; ++ch) outs[ch] = out.channels[ch].data() + done;
        upmixProcess(*upmix, l.data() + done, r.data() + done, outs, n);
        done += n;
    }
    return out;
}

// A fixed seed gives the same scene on each run. The voice is equal in both channels, the guitar
// is 0.3 times as strong on the right, and each channel draws its own noise, so the scene holds
// centered, panned and diffuse sound at once.
Stereo noiseScene(int frames, unsigned seed) {
    std::mt19937 gen(seed);
    std::normal_distribution<float> noise(0.0f, 0.1f);
    Stereo s;
    for (int t = 0; t < frames; ++t) {
        const float voice = 0.3f * std::sin(0.031f * t), guitar = 0.2f * std::sin(0.113f * t);
        s.left.push_back(voice + guitar + noise(gen));
        s.right.push_back(voice + 0.3f * guitar + noise(gen));
    }
    return s;
}

// Sum of squares over frames from up to, but not including, to. It is zero only if each of those
// samples is zero, which makes it an exact test for silence as well.
double energy(const std::vector<float>& x, int from, int to) {
    double e = 0.0;
    for (int t = from; t < to; ++t) e += double(x[t]) * x[t];
    return e;
}

TEST(Upmix, FoldsBackToTheInputOnEveryLayout) {
    const Stereo scene = noiseScene(40000, 7);
    const std::vector<std::vector<int>> blockings = {{4096}, {1, 333, 2048, 5000}};
    for (const UpmixLayout& layout : kLayouts) {
        for (const std::vector<int>& blocks : blockings) {
            SCOPED_TRACE(std::string(layout.name) + " blocks from " + std::to_string(blocks[0]));
            const Upmixed out = upmixed(scene, layout, blocks);
            const auto& fl = out.of(Speaker::FrontLeft, layout);
            const auto& fr = out.of(Speaker::FrontRight, layout);
            const auto& fc = out.of(Speaker::Center, layout);
            double worst = 0.0;
            for (int t = 0; t < int(scene.left.size()); ++t) {
                const int u = t + kUpmixLatency;
                // The fold adds the center to both sides and each surround to its own side, scaled
                // by kFold. The LFE is left out: it repeats bass the other speakers already carry,
                // so adding it would break the match.
                double l = fl[u] + kFold * fc[u], r = fr[u] + kFold * fc[u];
                for (Speaker s : {Speaker::SideLeft, Speaker::BackLeft})
                    if (!out.of(s, layout).empty()) l += kFold * out.of(s, layout)[u];
                for (Speaker s : {Speaker::SideRight, Speaker::BackRight})
                    if (!out.of(s, layout).empty()) r += kFold * out.of(s, layout)[u];
                worst = std::max({worst, std::fabs(l - scene.left[t]), std::fabs(r - scene.right[t])});
            }
            EXPECT_LT(worst, 4e-7);  // a few roundings of floats near full scale 0.7
            for (int ch = 0; ch < layout.channels; ++ch)
                EXPECT_EQ(energy(out.channels[ch], 0, kUpmixLatency), 0.0) << "silence first";
        }
    }
}

TEST(Upmix, EachSourceReachesItsSpeakers) {
    const UpmixLayout& layout = kLayouts[kDefaultLayout];
    // The window is in output time and drops 10000 frames at each end, away from the start and
    // stop of the sound. Less the latency, it covers input frames 10000 to 50000.
    const int frames = 60000, from = kUpmixLatency + 10000, to = frames + kUpmixLatency - 10000;
    std::mt19937 gen(3);
    std::normal_distribution<float> noise(0.0f, 0.2f);
    struct Case {
        const char* name;
        // Both functions get the same n1 and n2 for a frame, so a case can feed the channels equal
        // or independent noise. Being plain function pointers, they accept only lambdas without
        // captures.
        float (*left)(int t, float n1, float n2);
        float (*right)(int t, float n1, float n2);
        Speaker most;       // a speaker with most of it
        double lfeShare;    // the LFE's energy against the input's, roughly
    };
    // At 44100 Hz, 0.07 radians per frame is about 491 Hz, too high for the LFE, while 0.00712 is
    // about 50 Hz and belongs in it.
    const Case cases[] = {
        {"hard-left tone", [](int t, float, float) { return 0.5f * std::sin(0.07f * t); },
         [](int, float, float) { return 0.0f; }, Speaker::FrontLeft, 0.0},
        {"centered tone", [](int t, float, float) { return 0.5f * std::sin(0.07f * t); },
         [](int t, float, float) { return 0.5f * std::sin(0.07f * t); }, Speaker::Center, 0.0},
        {"uncorrelated noise", [](int, float n1, float) { return n1; }, [](int, float, float n2) { return n2; },
         Speaker::SideLeft, 0.0},
        {"centered 50 Hz", [](int t, float, float) { return 0.5f * std::sin(0.00712f * t); },
         [](int t, float, float) { return 0.5f * std::sin(0.00712f * t); }, Speaker::Center, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stereo in;
        for (int t = 0; t < frames; ++t) {
            const float n1 = noise(gen), n2 = noise(gen);
            in.left.push_back(c.left(t, n1, n2));
            in.right.push_back(c.right(t, n1, n2));
        }
        const Upmixed out = upmixed(in, layout, {1024});
        // The mean of the two channels, so for a centered tone it equals the energy of one
        // channel, and a share of 1.0 means the LFE carries that tone at its input level.
        const double inputEnergy = (energy(in.left, from - kUpmixLatency, to - kUpmixLatency) +
                                    energy(in.right, from - kUpmixLatency, to - kUpmixLatency)) / 2;
        double most = 0.0;
        for (int ch = 0; ch < layout.channels; ++ch) {
            if (layout.order[ch] == Speaker::Lfe) continue;
            const double e = energy(out.channels[ch], from, to);
            most = std::max(most, e);
        }
        EXPECT_GE(energy(out.of(c.most, layout), from, to), 0.95 * most);  // the surrounds: either one
        EXPECT_NEAR(energy(out.of(Speaker::Lfe, layout), from, to) / inputEnergy, c.lfeShare, 0.1);
    }
}

double decibels(double energyRatio) { return 10.0 * std::log10(std::max(energyRatio, 1e-30)); }

TEST(Upmix, ACenteredVoiceStaysOutOfTheSurrounds) {
    // Speech-like syllables (a gliding fundamental and its harmonics) in the
    // center over diffuse noise: what the voice adds to the surrounds stays
    // far below what it adds to the center, and the noise still reaches
    // them. (The surrounds once took the part of the voice the center's mask
    // left in the sides: 15 dB below the center here.)
    const int frames = 80000, from = kUpmixLatency + 12000, to = frames + kUpmixLatency - 8000;
    std::mt19937 gen(11);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    Stereo diffuse, both;
    double zl = 0.0, zr = 0.0, phase = 0.0;
    for (int t = 0; t < frames; ++t) {
        zl += 0.1 * (noise(gen) - zl), zr += 0.1 * (noise(gen) - zr);
        const int syllable = t % 9000;  // 0.2 s, then a gap
        const double env = syllable < 7000 ? 0.5 * (1.0 - std::cos(2.0 * 3.14159265358979 * syllable / 7000)) : 0.0;
        phase += 2.0 * 3.14159265358979 * (180.0 + 60.0 * (t % 27000) / 27000.0) / 44100.0;
        double voice = 0.0;
        for (int h = 1; h <= 8; ++h) voice += std::sin(h * phase) / h;
        voice *= 0.15 * env;
        diffuse.left.push_back(float(0.15 * zl));
        diffuse.right.push_back(float(0.15 * zr));
        both.left.push_back(float(voice + 0.15 * zl));
        both.right.push_back(float(voice + 0.15 * zr));
    }
    for (const UpmixLayout* layout : {&kLayouts[kDefaultLayout], &kLayouts[2]}) {
        SCOPED_TRACE(layout->name);
        const Upmixed withVoice = upmixed(both, *layout, {1024}), without = upmixed(diffuse, *layout, {1024});
        auto added = [&](Speaker s) {
            const auto& a = withVoice.of(s, *layout);
            const auto& b = without.of(s, *layout);
            double e = 0.0;
            for (int t = from; t < to; ++t) e += (double(a[t]) - b[t]) * (double(a[t]) - b[t]);
            return e;
        };
        double surrounds = 0.0, noiseInSurrounds = 0.0;
        for (Speaker s : {Speaker::SideLeft, Speaker::SideRight, Speaker::BackLeft, Speaker::BackRight})
            if (!withVoice.of(s, *layout).empty()) surrounds += added(s);
        // The noise the surrounds give back to each input channel when folded.
        for (auto side : {std::pair{Speaker::SideLeft, Speaker::BackLeft}, std::pair{Speaker::SideRight, Speaker::BackRight}}) {
            const auto& first = without.of(side.first, *layout);
            const auto& second = without.of(side.second, *layout);
            for (int t = from; t < to; ++t) {
                const double v = kFold * (double(first[t]) + (second.empty() ? 0.0 : second[t]));
                noiseInSurrounds += v * v;
            }
        }
        const double noiseIn = energy(diffuse.left, from - kUpmixLatency, to - kUpmixLatency) +
                               energy(diffuse.right, from - kUpmixLatency, to - kUpmixLatency);
        EXPECT_LT(decibels(surrounds / added(Speaker::Center)), -20.0);
        EXPECT_GT(decibels(noiseInSurrounds / noiseIn), -8.0);
    }
}

TEST(Upmix, TheSurroundsStartWithoutABurst) {
    // The center fades in over the engine's first windows; what it has not
    // taken yet must not come out of the surrounds. A centered tone keeps
    // them 60 dB down from its first frame; diffuse noise reaches them once
    // the fade-in is over, at its steady level.
    const int rates[] = {48000, 44100};
    const std::vector<std::vector<int>> blockings = {{4096}, {333}};
    for (int rate : rates) {
        const int frames = rate, tenth = rate / 10;
        Stereo tone;
        for (int t = 0; t < frames; ++t) {
            const float v = 0.5f * float(std::sin(2.0 * 3.14159265358979323846 * 440.0 * t / rate));
            tone.left.push_back(v);
            tone.right.push_back(v);
        }
        const Stereo noise = noiseScene(frames, 5);
        for (const UpmixLayout& layout : kLayouts) {
            if (layout.channels == 3) continue;
            for (const std::vector<int>& blocks : blockings) {
                SCOPED_TRACE(testing::Message() << rate << " Hz, " << layout.name << ", blocks of " << blocks[0]);
                const Upmixed toneOut = upmixed(tone, layout, blocks, UpmixControls{}, rate);
                const Upmixed noiseOut = upmixed(noise, layout, blocks, UpmixControls{}, rate);
                const double toneIn = energy(tone.left, 0, tenth);
                for (Speaker s : {Speaker::SideLeft, Speaker::SideRight, Speaker::BackLeft, Speaker::BackRight}) {
                    const std::vector<float>& surround = toneOut.of(s, layout);
                    if (surround.empty()) continue;
                    const int start = kUpmixLatency;
                    EXPECT_LE(decibels(energy(surround, start, start + tenth) / toneIn), -60.0) << "first 100 ms";
                    EXPECT_LE(decibels(energy(surround, start + tenth, start + frames) / (toneIn * 9)), -60.0)
                        << "the rest of the first second";
                    const std::vector<float>& ambience = noiseOut.of(s, layout);
                    const int whole = start + kFadeInFrames + kHop, later = start + frames - kWindowSize;
                    EXPECT_NEAR(decibels(energy(ambience, whole, whole + kWindowSize) /
                                         energy(ambience, later, later + kWindowSize)),
                                0.0, 1.5)
                        << "the noise's surrounds past the fade-in";
                }
            }
        }
    }
}

TEST(Upmix, LevelsMovedWhilePlayingGlideWithoutAStep) {
    // A centered tone; the center level drops from 0 to -60 dB (silence)
    // mid-stream: the center speaker falls over a hop, never by more per
    // frame than the tone's own largest step.
    const UpmixLayout& layout = kLayouts[kDefaultLayout];
    std::unique_ptr<Upmix, void (*)(Upmix*)> upmix(upmixCreate(), upmixDestroy);
    ASSERT_TRUE(upmixStart(*upmix, layout, defaultParams(), UpmixControls{}, 44100));
    // The change comes 10017 frames after the latency, when the tone has long filled the center
    // speaker, and leaves 9983 frames to watch the glide and the silence after it.
    const int frames = kUpmixLatency + 20000, change = kUpmixLatency + 10000 + 17;
    std::vector<float> in(frames);
    for (int t = 0; t < frames; ++t) in[t] = 0.5f * std::sin(0.05f * t);
    std::vector<std::vector<float>> out(layout.channels, std::vector<float>(frames));
    // Passing one buffer as both channels makes the tone centered. Successive calls continue the
    // same stream, so they must cover the frames in order and without gaps.
    auto run = [&](int from, int n) {
        float* outs[kMaxUpmixChannels];
        for (int ch = 0; ch < layout.channels; ++ch) outs[ch] = out[ch].data() + from;
        upmixProcess(*upmix, in.data() + from, in.data() + from, outs, n);
    };
    run(0, change);
    EffectParams quiet = defaultParams();
    quiet[ParamCenterLevel] = kLevelFloorDb;
    upmixConfigure(*upmix, quiet, UpmixControls{});
    run(change, frames - change);
    // Index 2 is the center speaker in the default layout, after front left and front right.
    const std::vector<float>& fc = out[2];
    double toneStep = 0.0, worst = 0.0;
    for (int t = kUpmixLatency + 1; t < change; ++t) toneStep = std::max(toneStep, double(std::fabs(fc[t] - fc[t - 1])));
    // Starting at change compares that frame with the last one of the earlier call, so a jump at
    // the block boundary is caught too.
    for (int t = change; t < frames; ++t) worst = std::max(worst, double(std::fabs(fc[t] - fc[t - 1])));
    // The input's own steps reach about 0.5 * 0.05 = 0.025. Without this check a center speaker
    // that was silent throughout would pass the next one.
    EXPECT_GT(toneStep, 0.01);
    EXPECT_LE(worst, toneStep * 1.01);
    EXPECT_GT(std::fabs(fc[change + kHop / 2]), 0.0);  // still gliding half a hop on
    // Exactly zero, not merely quiet: a plain gain of -60 dB would still leave about a thousandth
    // of the tone.
    for (int t = change + kHop; t < frames; ++t) ASSERT_EQ(fc[t], 0.0f) << t;
}

TEST(Upmix, EveryOutputIsFiniteAndBoundedForAnyFiniteInput) {
    // Low rates put the LFE's crossover near or past the Nyquist frequency;
    // a huge finite sample would spread through every window over it.
    struct Case {
        int rate;
        double crossoverHz;
        float spike;  // one sample of this at frame 3000 (0: none)
    };
    const Case cases[] = {{200, 120.0, 0.0f},   {400, 250.0, 0.0f},   {250, 40.0, 0.0f},
                          {1000, 250.0, 0.0f},  {44100, 120.0, 3e38f}, {200, 250.0, -3e38f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, crossover " << c.crossoverHz << ", spike " << c.spike);
        Stereo in = noiseScene(kUpmixLatency + 20000, 9);
        if (c.spike != 0.0f) in.left[3000] = c.spike;
        UpmixControls controls;
        controls.crossoverHz = c.crossoverHz;
        for (const UpmixLayout& layout : kLayouts) {
            std::unique_ptr<Upmix, void (*)(Upmix*)> upmix(upmixCreate(), upmixDestroy);
            ASSERT_TRUE(upmixStart(*upmix, layout, defaultParams(), controls, c.rate));
            const int frames = int(in.left.size());
            std::vector<std::vector<float>> out(layout.channels, std::vector<float>(frames));
            float* outs[kMaxUpmixChannels];
            for (int ch = 0; ch < layout.channels; ++ch) outs[ch] = out[ch].data();
            upmixProcess(*upmix, in.left.data(), in.right.data(), outs, frames);
            for (int ch = 0; ch < layout.channels; ++ch)
                for (int t = 0; t < frames; ++t)
                    ASSERT_TRUE(std::isfinite(out[ch][t]) && std::fabs(out[ch][t]) < 4.0f)
                        << layout.name << " channel " << ch << " frame " << t << ": " << out[ch][t];
        }
    }
}

}  // namespace
