// The Mix effect in process: its output against the engine's own center and
// sides streams at the levels of its controls, the delayed input at 0 dB,
// level automation through the ramp against a smooth reference, the bass
// cutoff moving the boundary bin, the mask's controls, controls out of
// range, and no allocation while controls move.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ladspa_lv2/instance_fixture.h"
#include "support/started_engine.h"
#include "support/alloc_counter.h"

namespace {

constexpr int kRate = 44100;
constexpr int kRampFrames = 882;  // 20 ms at 44.1 kHz

const EffectInfo& mixEffect() {
    for (const EffectInfo& effect : kEffects) {
        if (effect.controls) return effect;
    }
    throw std::logic_error("no Mix effect in the table");
}

struct MixSettings {
    float centerDb;
    float sidesDb;
    float bassToSides;
    float cutoffHz;
};

constexpr MixSettings kDefaults{0.0f, 0.0f, 0.0f, 200.0f};

double gainOf(float db) { return db <= -60.0f ? 0.0 : std::pow(10.0, db / 20.0); }

// The controls' ports read `controls`, the latency port writes to a sink.
void connectControls(EffectInstance& instance, MixSettings& controls) {
    static float latency;  // written, never read
    connectEffectPort(instance, PortLatency, &latency);
    connectEffectPort(instance, PortCenterLevel, &controls.centerDb);
    connectEffectPort(instance, PortSidesLevel, &controls.sidesDb);
    connectEffectPort(instance, PortBassToSides, &controls.bassToSides);
    connectEffectPort(instance, PortBassCutoff, &controls.cutoffHz);
}

// Runs `in` through a fresh Mix instance in blocks of `block` frames, the
// controls set before each block from controlsAt(first frame of the block).
FloatStereo runMix(const FloatStereo& in, long block, const std::function<MixSettings(long)>& controlsAt,
                   bool inPlace = false) {
    InstancePtr instance = makeInstance(mixEffect(), double(kRate));
    EXPECT_TRUE(instance);
    if (!instance) return {};
    MixSettings controls = controlsAt(0);
    connectControls(*instance, controls);
    activateEffect(*instance);
    FloatStereo source = in, out = in;
    FloatStereo& input = inPlace ? out : source;
    for (long at = 0; at < in.frames(); at += block) {
        const long n = std::min(block, in.frames() - at);
        controls = controlsAt(at);
        connectAudioAt(*instance, input, out, at);
        runEffect(*instance, static_cast<unsigned long>(n));
    }
    return out;
}

FloatStereo runMix(const FloatStereo& in, long block, const MixSettings& settings, bool inPlace = false) {
    return runMix(in, block, [&](long) { return settings; }, inPlace);
}

// The engine's own center or sides stream at the float driver's latency.
FloatStereo engineStream(const FloatStereo& in, bool center, bool bass, double cutoffHz) {
    StartedEngine engine = startEngine(kRate, center, bass);
    EngineSettings settings = engineSettings(kRate, center, bass);
    settings.bassCutoffHz = cutoffHz;
    engineConfigure(*engine, settings);
    EXPECT_TRUE(engineReserveBlocks(*engine, kFloatStreamBlocks));
    FloatStereo out = in;
    engineProcessFloat(*engine, FloatAudio{in.left.data(), in.right.data(), out.left.data(), out.right.data()},
                       int(in.frames()));
    return out;
}

// amplitude * sin at hz on the left, sign * the same on the right: +1 puts
// it all in the center, -1 all in the sides.
FloatStereo tone(long frames, double hz, float sign, double amplitude = 0.5) {
    FloatStereo s{std::vector<float>(frames), std::vector<float>(frames)};
    for (long t = 0; t < frames; ++t) {
        s.left[t] = float(amplitude * std::sin(2.0 * M_PI * hz * double(t) / kRate));
        s.right[t] = sign * s.left[t];
    }
    return s;
}

double rms(const std::vector<float>& v, long from) {
    double sum = 0.0;
    for (long t = from; t < long(v.size()); ++t) sum += double(v[t]) * v[t];
    return std::sqrt(sum / double(long(v.size()) - from));
}

TEST(MixEffect, IsTheLevelWeightedSumOfTheEnginesCenterAndSides) {
    const FloatStereo in = randomMix(60000, 21);
    const MixSettings cases[] = {
        {0.0f, 0.0f, 0.0f, 200.0f},    {-12.0f, 0.0f, 0.0f, 200.0f}, {6.0f, 0.0f, 0.0f, 200.0f},
        {0.0f, 3.0f, 0.0f, 200.0f},    {-60.0f, 0.0f, 0.0f, 200.0f}, {0.0f, -60.0f, 1.0f, 200.0f},
        {-6.0f, 2.5f, 1.0f, 120.0f},   {12.0f, 12.0f, 1.0f, 1000.0f}, {-30.0f, -5.0f, 1.0f, 20.0f},
    };
    for (const MixSettings& c : cases) {
        const std::string name = std::to_string(c.centerDb) + " dB center, " + std::to_string(c.sidesDb) +
                                 " dB sides, bass " + (c.bassToSides > 0 ? "at " + std::to_string(c.cutoffHz) : "off");
        SCOPED_TRACE(name);
        const bool bass = c.bassToSides > 0;
        const FloatStereo center = engineStream(in, true, bass, c.cutoffHz);
        const FloatStereo sides = engineStream(in, false, bass, c.cutoffHz);
        const FloatStereo out = runMix(in, 1000, c);
        const double gc = gainOf(c.centerDb), gs = gainOf(c.sidesDb);
        double worst = 0.0;  // in units of the rounding bound
        for (long t = 0; t < in.frames(); ++t) {
            for (const auto part : {&FloatStereo::left, &FloatStereo::right}) {
                const double s = (sides.*part)[t], m = (center.*part)[t];
                const double expected = gs * s + gc * m;
                // Both streams and the output are each rounded to float once.
                const double bound = 0x1p-23 * (gs * std::fabs(s) + gc * std::fabs(m)) + 1e-30;
                worst = std::fmax(worst, std::fabs((out.*part)[t] - expected) / bound);
            }
        }
        EXPECT_LE(worst, 1.0);
    }
}

TEST(MixEffect, BothLevelsAtZeroDbGiveTheInputDelayedByTheLatency) {
    const FloatStereo in = randomMix(50000, 22);
    struct Pattern {
        long block;
        bool inPlace;
    };
    for (const Pattern p : {Pattern{1024, false}, Pattern{1, false}, Pattern{5000, true}, Pattern{50000, true}}) {
        SCOPED_TRACE("blocks of " + std::to_string(p.block) + (p.inPlace ? ", in place" : ""));
        const FloatStereo out = runMix(in, p.block, kDefaults, p.inPlace);
        long differing = 0;
        for (long t = 0; t < in.frames(); ++t) {
            const float l = t < kExtractionLatency ? 0.0f : in.left[t - kExtractionLatency];
            const float r = t < kExtractionLatency ? 0.0f : in.right[t - kExtractionLatency];
            if (out.left[t] != l || out.right[t] != r) ++differing;
        }
        // (in - center) + center rounds back to the float it came from.
        EXPECT_EQ(differing, 0);
    }
}

// A host automates one level in blocks of 80 frames: a cut to silence, a
// jump to +12 dB halfway through that ramp, then -12 dB. The other part is
// silent and the input is all in the automated part, so the gain each frame
// got is the output over the engine's stream of that part.
TEST(MixEffect, AutomatedLevelsFollowASmoothRampWithNoLargerStep) {
    struct Change {
        long frame;
        float db;
    };
    const std::vector<Change> schedule = {{0, 0.0f}, {20000, -60.0f}, {20480, 12.0f}, {30000, -12.0f}};
    const long frames = 40000, block = 80;
    auto dbAt = [&](long frame) {
        float db = 0.0f;
        for (const Change& c : schedule) {
            if (c.frame <= frame) db = c.db;
        }
        return db;
    };
    // The smooth reference: from the gain where a change finds it, a
    // straight line to the new target over 20 ms.
    std::vector<double> reference(frames);
    double from = 1.0, to = 1.0, gain = 1.0;
    long since = kRampFrames;
    for (long t = 0; t < frames; ++t) {
        if (t % block == 0 && gainOf(dbAt(t)) != to) {
            from = gain;
            to = gainOf(dbAt(t));
            since = 0;
        }
        if (since < kRampFrames) ++since;
        gain = since >= kRampFrames ? to : from + (to - from) * double(since) / kRampFrames;
        reference[t] = gain;
    }
    double largestJump = 0.0;  // the step with no ramp
    for (std::size_t i = 1; i < schedule.size(); ++i) {
        largestJump = std::fmax(largestJump, std::fabs(gainOf(schedule[i].db) - gainOf(schedule[i - 1].db)));
    }
    const double allowedStep = largestJump / kRampFrames;

    for (bool automateCenter : {true, false}) {
        SCOPED_TRACE(automateCenter ? "center level" : "sides level");
        const FloatStereo in = tone(frames, 1000.0, automateCenter ? 1.0f : -1.0f);
        const FloatStereo part = engineStream(in, automateCenter, false, 200.0);
        const FloatStereo out = runMix(in, block, [&](long at) {
            const float db = dbAt(at);
            return automateCenter ? MixSettings{db, -60.0f, 0.0f, 200.0f} : MixSettings{-60.0f, db, 0.0f, 200.0f};
        });
        double worstOutput = 0.0, worstGain = 0.0, largestStep = 0.0, previousGain = 0.0;
        long previous = -1;
        for (long t = kExtractionLatency; t < frames; ++t) {
            const double p = part.left[t], expected = reference[t] * p;
            worstOutput = std::fmax(worstOutput, std::fabs(out.left[t] - expected));
            if (std::fabs(p) < 0.05) continue;  // too small to read a gain from
            const double g = out.left[t] / p;
            worstGain = std::fmax(worstGain, std::fabs(g - reference[t]));
            if (previous >= 0) largestStep = std::fmax(largestStep, std::fabs(g - previousGain) / double(t - previous));
            previous = t;
            previousGain = g;
        }
        std::printf("%s: largest gain step per frame %.6f (ramp allows %.6f, unsmoothed %.4f); "
                    "gain off the reference by %.2g, output by %.2g\n",
                    automateCenter ? "center" : "sides", largestStep, allowedStep, largestJump, worstGain,
                    worstOutput);
        EXPECT_LE(largestStep, allowedStep * (1.0 + 1e-4));
        EXPECT_LT(worstGain, 1e-5);
        EXPECT_LT(worstOutput, 4.0 * 0x1p-24 * 4.0);  // float rounding at up to +12 dB (x 3.98)
    }
}

// A 150 Hz tone in the center: below a 200 Hz cutoff it stays in the sides,
// above a 100 Hz one it is center. A change of the cutoff mid-stream moves
// it from the next window on.
TEST(MixEffect, TheCutoffControlMovesTheBoundaryBin) {
    const long frames = 60000;
    const FloatStereo in = tone(frames, 150.0, 1.0f);
    const float toneRms = float(0.5 / std::sqrt(2.0));
    struct Case {
        float bassToSides;
        float cutoffHz;
        bool inCenter;
    };
    for (const Case c : {Case{1.0f, 200.0f, false}, Case{1.0f, 100.0f, true}, Case{0.0f, 200.0f, true},
                         Case{1.0f, 20.0f, true}}) {
        SCOPED_TRACE("bass " + std::to_string(c.bassToSides) + ", cutoff " + std::to_string(c.cutoffHz));
        const FloatStereo centerOnly = runMix(in, 512, MixSettings{0.0f, -60.0f, c.bassToSides, c.cutoffHz});
        const FloatStereo sidesOnly = runMix(in, 512, MixSettings{-60.0f, 0.0f, c.bassToSides, c.cutoffHz});
        const long settled = kExtractionLatency + kFadeInFrames;
        EXPECT_NEAR(rms(centerOnly.left, settled), c.inCenter ? toneRms : 0.0f, 0.01f * toneRms);
        EXPECT_NEAR(rms(sidesOnly.left, settled), c.inCenter ? 0.0f : toneRms, 0.01f * toneRms);
    }

    // 200 Hz, then 100 Hz from input frame 30000 on.
    const FloatStereo moved = runMix(in, 500, [](long at) {
        return MixSettings{0.0f, -60.0f, 1.0f, at < 30000 ? 200.0f : 100.0f};
    });
    const std::vector<float> before(moved.left.begin() + kExtractionLatency + kFadeInFrames,
                                    moved.left.begin() + 30000);
    const std::vector<float> after(moved.left.begin() + 30000 + kExtractionLatency, moved.left.end());
    EXPECT_LT(rms(before, 0), 0.01 * toneRms);
    EXPECT_NEAR(rms(after, 0), toneRms, 0.01 * toneRms);
}

// The mask's controls (position, width, band) are engine settings: with the
// center alone at 0 dB the Mix effect's output is the engine's own center
// stream at those settings, bit for bit, also when they move between blocks
// (from the next window on, as engineConfigure applies them).
TEST(MixEffect, MaskControlsGiveTheEnginesCenterAtThoseSettings) {
    struct Mask {
        float position, width, low, high;
    };
    const Mask defaults{0.0f, 1.0f, 0.0f, 20000.0f};
    const Mask cases[] = {{-0.3f, 1.0f, 0.0f, 20000.0f}, {0.0f, 0.5f, 150.0f, 6000.0f},
                          {1.0f, 1.9f, 0.0f, 20000.0f}, {0.0f, 1.0f, 200.0f, 20000.0f}};
    const FloatStereo in = randomMix(40000, 25);
    constexpr long kBlock = 1000, kChange = 20000;
    for (const Mask& c : cases) {
        SCOPED_TRACE("position " + std::to_string(c.position) + ", width " + std::to_string(c.width) + ", band " +
                     std::to_string(c.low) + " - " + std::to_string(c.high));
        // The mix: the defaults, then the case from frame kChange on.
        InstancePtr instance = makeInstance(mixEffect(), double(kRate));
        ASSERT_TRUE(instance);
        MixSettings levels{0.0f, -60.0f, 0.0f, 200.0f};
        Mask mask = defaults;
        connectControls(*instance, levels);
        connectEffectPort(*instance, portOf(ParamPosition), &mask.position);
        connectEffectPort(*instance, portOf(ParamWidth), &mask.width);
        connectEffectPort(*instance, portOf(ParamBandLow), &mask.low);
        connectEffectPort(*instance, portOf(ParamBandHigh), &mask.high);
        activateEffect(*instance);
        // The engine, told the same settings before the same blocks.
        StartedEngine engine = startEngine(kRate, true, false);
        ASSERT_TRUE(engineReserveBlocks(*engine, kFloatStreamBlocks));
        FloatStereo source = in, out = in, want = in;
        for (long at = 0; at < in.frames(); at += kBlock) {
            const long n = std::min(kBlock, in.frames() - at);
            mask = at < kChange ? defaults : c;
            connectAudioAt(*instance, source, out, at);
            runEffect(*instance, static_cast<unsigned long>(n));
            EngineSettings settings = engineSettings(kRate, true, false);
            settings.position = mask.position;
            settings.width = mask.width;
            settings.bandLowHz = mask.low;
            settings.bandHighHz = mask.high >= 20000.0f ? 0.0 : mask.high;
            engineConfigure(*engine, settings);
            engineProcessFloat(*engine, FloatAudio{&in.left[at], &in.right[at], &want.left[at], &want.right[at]},
                               int(n));
        }
        EXPECT_EQ(out.left, want.left);
        EXPECT_EQ(out.right, want.right);
        EXPECT_NE(out.left, runMix(in, kBlock, levels).left);  // the controls changed the output
    }
}

// Values past the ranges are held at their ends, a value that is not a
// number is the default (effects/parameters.h, heldInRange).
TEST(MixEffect, ControlsOutOfRangeAreHeldAtTheirEnds) {
    struct Case {
        const char* name;
        MixSettings controls;
        MixSettings equivalent;
    };
    const float inf = INFINITY, nan = NAN;
    const Case cases[] = {
        {"levels above +12 dB", {40.0f, inf, 0.0f, 200.0f}, {12.0f, 12.0f, 0.0f, 200.0f}},
        {"levels below -60 dB", {-90.0f, -inf, 0.0f, 200.0f}, {-60.0f, -60.0f, 0.0f, 200.0f}},
        {"levels not a number", {nan, nan, 0.0f, 200.0f}, {0.0f, 0.0f, 0.0f, 200.0f}},
        {"cutoff below 20 Hz", {0.0f, -60.0f, 1.0f, 1.0f}, {0.0f, -60.0f, 1.0f, 20.0f}},
        {"cutoff above 1000 Hz", {0.0f, -60.0f, 1.0f, 30000.0f}, {0.0f, -60.0f, 1.0f, 1000.0f}},
        {"cutoff not a number", {0.0f, -60.0f, 1.0f, nan}, {0.0f, -60.0f, 1.0f, 200.0f}},
        {"toggle not a number is off", {0.0f, -60.0f, nan, 1000.0f}, {0.0f, -60.0f, 0.0f, 1000.0f}},
    };
    const FloatStereo in = randomMix(30000, 23);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FloatStereo got = runMix(in, 700, c.controls), want = runMix(in, 700, c.equivalent);
        EXPECT_EQ(got.left, want.left);
        EXPECT_EQ(got.right, want.right);
    }
}

TEST(MixEffect, RunAllocatesNothingWhileControlsMove) {
    const FloatStereo in = randomMix(200000, 24);
    InstancePtr instance = makeInstance(mixEffect(), double(kRate));
    ASSERT_TRUE(instance);
    MixSettings controls = kDefaults;
    connectControls(*instance, controls);
    activateEffect(*instance);
    FloatStereo io = in;
    const long before = g_allocationCount;
    long at = 0, calls = 0;
    for (int n : {1, 4095, 2048, 2049, 100000, 7, 8192, 64, 83544}) {
        controls = MixSettings{float(calls % 5) * -10.0f, float(calls % 3) * 4.0f, float(calls % 2),
                               float(50 + 100 * calls)};
        connectAudioAt(*instance, io, io, at);
        runEffect(*instance, static_cast<unsigned long>(n));
        at += n;
        ++calls;
    }
    EXPECT_EQ(g_allocationCount, before);
    EXPECT_EQ(at, in.frames());
    EXPECT_NE(io.left, in.left);
}

}  // namespace
