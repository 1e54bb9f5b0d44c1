// A host's NaN and infinite samples: each effect takes them as 0, so its
// output is bit for bit that of the same input with zeros there, and finite
// at every sample, whichever channel, position and block sizes; so at the
// highest levels, whatever finite value the host sends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "ladspa_lv2/instance_fixture.h"

namespace {

constexpr long kFrames = 40000;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct BadSamples {
    const char* name;
    std::vector<long> at;  // frames
    bool left;
    bool right;
    float value;
    std::vector<int> blocks;
};

const BadSamples kCases[] = {
    {"NaN at the first frame, both channels, 1024-frame calls", {0}, true, true, kNaN, {1024}},
    {"+Inf in a window's middle, left only, 64-frame calls", {5000}, true, false, kInf, {64}},
    {"-Inf at a hop's last frame, right only, single frames", {2047}, false, true, -kInf, {1}},
    {"NaN on both sides of a call's boundary, odd sizes", {4094, 4095, 4096}, true, true, kNaN, {4095, 17, 3000}},
    {"NaN runs late in the stream, one call of it all", {30000, 30001, 39999}, true, false, kNaN, {int(kFrames)}},
    {"NaN with the sign bit set, 8192-frame calls", {8191, 8192, 20000}, true, true, -kNaN, {8192}},
};

bool allFinite(const FloatStereo& s) {
    for (long t = 0; t < s.frames(); ++t) {
        if (!std::isfinite(s.left[t]) || !std::isfinite(s.right[t])) return false;
    }
    return true;
}

std::string caseLabel(const ::testing::TestParamInfo<std::tuple<int, int>>& info) {
    std::string label = std::string(kEffects[std::get<0>(info.param)].label) + "_case" +
                        std::to_string(std::get<1>(info.param));
    for (char& c : label) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return label;
}

class NonFiniteInput : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(NonFiniteInput, IsTakenAsZeroAndEveryOutputIsFinite) {
    const EffectInfo& effect = kEffects[std::get<0>(GetParam())];
    const BadSamples& bad = kCases[std::get<1>(GetParam())];
    SCOPED_TRACE(bad.name);
    FloatStereo zeroed = randomMix(kFrames, 7);
    FloatStereo broken = zeroed;
    for (long t : bad.at) {
        if (bad.left) broken.left[t] = bad.value, zeroed.left[t] = 0.0f;
        if (bad.right) broken.right[t] = bad.value, zeroed.right[t] = 0.0f;
    }
    InstancePtr withBad = makeInstance(effect, 44100.0);
    InstancePtr withZeros = makeInstance(effect, 44100.0);
    ASSERT_TRUE(withBad && withZeros);
    activateEffect(*withBad);
    activateEffect(*withZeros);
    const FloatStereo out = runInBlocks(*withBad, broken, bad.blocks);
    const FloatStereo expected = runInBlocks(*withZeros, zeroed, bad.blocks);
    EXPECT_TRUE(allFinite(out));
    EXPECT_EQ(out.left, expected.left);
    EXPECT_EQ(out.right, expected.right);
}

INSTANTIATE_TEST_SUITE_P(AllEffects, NonFiniteInput,
                         ::testing::Combine(::testing::Range(0, kEffectCount),
                                            ::testing::Range(0, int(sizeof kCases / sizeof kCases[0]))),
                         caseLabel);

// Finite samples at 2^64 and above are no signal either: taken as 0 like
// infinities, they cannot take the Mix effect's +12 dB beyond the float's
// range; just below that bound the output is loud and finite.
TEST(HugeInput, StaysFiniteAtTheHighestLevels) {
    const EffectInfo* mix = nullptr;
    for (const EffectInfo& effect : kEffects) {
        if (effect.controls == &kMixControls) mix = &effect;
    }
    ASSERT_NE(mix, nullptr);
    const struct {
        float scale;
        bool silent;
    } cases[] = {{3e38f, true}, {1.9e19f, true}, {1.8e19f, false}, {1e10f, false}};
    for (const auto& c : cases) {
        InstancePtr instance = makeInstance(*mix, 44100.0);
        ASSERT_TRUE(instance);
        float centerDb = 12.0f, sidesDb = 12.0f;
        connectEffectPort(*instance, PortCenterLevel, &centerDb);
        connectEffectPort(*instance, PortSidesLevel, &sidesDb);
        activateEffect(*instance);
        FloatStereo in = randomMix(kFrames, 8, 1.0f);
        for (long t = 0; t < kFrames; ++t) {  // every sample at the scale, random signs
            in.left[t] = in.left[t] < 0 ? -c.scale : c.scale;
            in.right[t] = in.right[t] < 0 ? -c.scale : c.scale;
        }
        const FloatStereo out = runInBlocks(*instance, in, {512});
        EXPECT_TRUE(allFinite(out)) << c.scale;
        float loudest = 0.0f;
        for (long t = 0; t < kFrames; ++t) loudest = std::max({loudest, std::fabs(out.left[t]), std::fabs(out.right[t])});
        if (c.silent) EXPECT_EQ(loudest, 0.0f) << c.scale;
        else EXPECT_GT(loudest, 2.0f * c.scale) << c.scale;  // both parts at +12 dB: four times the input
    }
}

}  // namespace
