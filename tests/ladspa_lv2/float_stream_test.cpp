// The plug-ins' output, bit for bit, against the engine driven directly:
// output frame k is silence for k < kExtractionLatency, then exactly
// float(engine frame k - kExtractionLatency / 65536), whatever the hosts'
// block sizes, in place or not. The vocal remover is half the channel
// difference with no delay.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ladspa_lv2/instance_fixture.h"
#include "unit/engine_fixture.h"

namespace {

constexpr long kSignalFrames = 100000;  // > 31 hops: one call of it all would fill the queue

// The engine run straight through processWindow on the same input, in the
// engine scale (float x enters as x * 65536), then delayed and converted.
FloatStereo expectedOutput(const EffectInfo& effect, int sampleRate, const FloatStereo& in) {
    FloatStereo out{std::vector<float>(in.frames(), 0.0f), std::vector<float>(in.frames(), 0.0f)};
    if (!usesEngine(effect.kind)) {
        for (long t = 0; t < in.frames(); ++t) {
            const double x = (double(in.left[t]) * 65536.0 - double(in.right[t]) * 65536.0) * 0.5;
            out.left[t] = out.right[t] = float(x / 65536.0);
        }
        return out;
    }
    std::vector<StereoFrame> frames(in.frames());
    for (long t = 0; t < in.frames(); ++t) {
        frames[t] = StereoFrame{double(in.left[t]) * 65536.0, double(in.right[t]) * 65536.0};
    }
    WindowDriver driver(sampleRate, effect.kind != EffectKind::Sides, effect.bassToSides);
    const std::vector<StereoFrame> engine = driver.run(recorded(frames), int(in.frames() / kHop) + 1);
    for (long k = kExtractionLatency; k < in.frames(); ++k) {
        out.left[k] = float(engine[k - kExtractionLatency].left / 65536.0);
        out.right[k] = float(engine[k - kExtractionLatency].right / 65536.0);
    }
    return out;
}

// First frame where the outputs differ, or -1.
long firstDifference(const FloatStereo& a, const FloatStereo& b) {
    if (a.frames() != b.frames()) return 0;
    for (long t = 0; t < a.frames(); ++t) {
        if (a.left[t] != b.left[t] || a.right[t] != b.right[t]) return t;
    }
    return -1;
}

struct BlockPattern {
    const char* name;
    std::vector<int> sizes;
    bool inPlace;
};

const BlockPattern kPatterns[] = {
    {"1024 frames per call", {1024}, false},
    {"576 frames per call, in place", {576}, true},
    {"single frames, odd sizes, a call longer than the queue", {1, 1, 4095, 3, 70000, 1}, false},
    {"8192 frames per call, in place", {8192}, true},
    {"the whole signal in one call, in place", {int(kSignalFrames)}, true},
    {"prime sizes", {1009, 17, 2048, 4099, 2039}, false},
};

class FloatStreamTest : public ::testing::TestWithParam<int> {};

TEST_P(FloatStreamTest, EqualsTheEngineDelayedByTheLatencyInEveryBlockPattern) {
    const EffectInfo& effect = kEffects[GetParam()];
    const FloatStereo in = randomMix(kSignalFrames, 100 + GetParam());
    const FloatStereo expected = expectedOutput(effect, 44100, in);
    for (const BlockPattern& pattern : kPatterns) {
        SCOPED_TRACE(pattern.name);
        InstancePtr instance = makeInstance(effect, 44100.0);
        ASSERT_TRUE(instance);
        activateEffect(*instance);
        EXPECT_EQ(firstDifference(runInBlocks(*instance, in, pattern.sizes, pattern.inPlace), expected), -1);
    }
}

// The player's five; the Mix effect has its own tests (mix_effect_test.cpp).
INSTANTIATE_TEST_SUITE_P(PlayerEffects, FloatStreamTest, ::testing::Range(0, kPlayerModuleCount),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(kEffects[info.param].label);
                         });

// The host's rate reaches the engine: the bass effects agree with the engine
// run at that rate, frame for frame.
TEST(FloatStreamRate, BassEffectsFollowTheHostRate) {
    const FloatStereo in = randomMix(40000, 7);
    for (int rate : {8000, 22050, 48000, 96000, 192000}) {
        for (const EffectInfo& effect : kEffects) {
            if (!effect.bassToSides) continue;
            SCOPED_TRACE(std::string(effect.label) + " at " + std::to_string(rate));
            InstancePtr instance = makeInstance(effect, double(rate));
            ASSERT_TRUE(instance);
            activateEffect(*instance);
            EXPECT_EQ(firstDifference(runInBlocks(*instance, in, {512}), expectedOutput(effect, rate, in)), -1);
        }
    }
}

}  // namespace
