// The effects' one description: the rule every face applies to a value from
// outside, the one dB-to-gain, and the engine settings of each kind.
#include <gtest/gtest.h>

#include <cmath>

#include "effects/effect_table.h"
#include "effects/forming.h"
#include "effects/settings.h"

namespace {

TEST(EffectParameters, ValuesFromOutsideAreHeldOrRefusedByOneRule) {
    struct Case {
        ParamId id;
        double value;
        double held;  // what a host's value becomes
        bool accepted;  // whether a face that refuses takes it
    };
    const double nan = NAN, inf = INFINITY;
    const Case cases[] = {
        {ParamCenterLevel, -12.0, -12.0, true},   {ParamCenterLevel, 12.0, 12.0, true},
        {ParamCenterLevel, 12.5, 12.0, false},    {ParamCenterLevel, inf, 12.0, false},
        {ParamCenterLevel, -90.0, -60.0, true},   {ParamCenterLevel, -inf, -60.0, true},  // silence
        {ParamCenterLevel, nan, 0.0, false},      {ParamSidesLevel, 40.0, 12.0, false},
        {ParamBassToSides, 1.0, 1.0, true},       {ParamBassToSides, 0.3, 1.0, true},
        {ParamBassToSides, -1.0, 0.0, false},     {ParamBassToSides, nan, 0.0, false},
        {ParamBassCutoff, 20.0, 20.0, true},      {ParamBassCutoff, 1000.0, 1000.0, true},
        {ParamBassCutoff, 19.5, 20.0, false},     {ParamBassCutoff, 30000.0, 1000.0, false},
        {ParamBassCutoff, -inf, 20.0, false},     {ParamBassCutoff, nan, 200.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(kParams[c.id].symbol) + " " + std::to_string(c.value));
        EXPECT_EQ(heldInRange(c.id, c.value), c.held);
        EXPECT_EQ(inRange(c.id, c.value), c.accepted);
    }
}

TEST(EffectParameters, LevelsBecomeGainsWithSilenceAtTheFloor) {
    EXPECT_EQ(levelGain(0.0), 1.0);
    EXPECT_EQ(levelGain(kLevelFloorDb), 0.0);
    EXPECT_EQ(levelGain(-INFINITY), 0.0);
    EXPECT_GT(levelGain(kLevelFloorDb + 0.1), 0.0);
    EXPECT_NEAR(levelGain(-6.0), 0.501187, 1e-6);
    EXPECT_NEAR(levelGain(6.0), 1.995262, 1e-6);
    EXPECT_EQ(levelGain(40.0), levelGain(kLevelMaxDb));
    EXPECT_TRUE(std::isnan(levelGain(NAN)));
    const MixGains gains = mixGains(defaultParams());
    EXPECT_EQ(gains.center, 1.0);
    EXPECT_EQ(gains.sides, 1.0);
}

TEST(EffectParameters, EachKindRunsTheEngineItsOutputNeeds) {
    EffectParams params = defaultParams();
    params[ParamBassToSides] = 1.0;
    params[ParamBassCutoff] = 120.0;
    struct Case {
        EffectKind kind;
        bool center;  // the engine's mode
    };
    for (const Case c : {Case{EffectKind::Sides, false}, Case{EffectKind::Center, true}, Case{EffectKind::Mix, true}}) {
        const EngineSettings s = engineSettingsFor(c.kind, params, 48000);
        EXPECT_EQ(s.outputCenter, c.center) << kindInfo(c.kind).word;
        EXPECT_EQ(s.sampleRate, 48000);
        EXPECT_TRUE(s.bassToSides);
        EXPECT_EQ(s.bassCutoffHz, 120.0);
    }
    EXPECT_FALSE(usesEngine(EffectKind::VocalRemover));
    // The player's modules: their fixed bass mode at the default cutoff.
    for (int i = 0; i < kPlayerModuleCount; ++i) {
        const EngineSettings s = engineSettingsFor(kEffects[i].kind, fixedParams(kEffects[i]), 44100);
        EXPECT_EQ(s.bassToSides, kEffects[i].bassToSides) << kEffects[i].name;
        EXPECT_EQ(s.bassCutoffHz, kDefaultBassCutoffHz) << kEffects[i].name;
        EXPECT_TRUE(sameSettings(s, engineSettingsFor(kEffects[i].kind, fixedParams(kEffects[i]), 44100)));
    }
}

// The mask's parameters: at their defaults the engine's own defaults (the
// default mask over the whole band), the top of the band meaning no high
// cutoff at any rate; off them, the engine's settings, and settings that
// differ in any of them are not the same.
TEST(EffectParameters, MaskParametersAreTheEnginesMaskSettings) {
    const EngineSettings plain;
    for (int rate : {44100, 96000, 192000}) {
        const EngineSettings s = engineSettingsFor(EffectKind::Center, defaultParams(), rate);
        EXPECT_EQ(s.position, plain.position);
        EXPECT_EQ(s.width, plain.width);
        EXPECT_EQ(s.bandLowHz, plain.bandLowHz);
        EXPECT_EQ(s.bandHighHz, plain.bandHighHz) << rate;
    }
    EffectParams params = defaultParams();
    params[ParamPosition] = -0.3;
    params[ParamWidth] = 0.5;
    params[ParamBandLow] = 150.0;
    params[ParamBandHigh] = 6000.0;
    const EngineSettings s = engineSettingsFor(EffectKind::Mix, params, 48000);
    EXPECT_EQ(s.position, double(-0.3f));  // as a float port carries it, on every face
    EXPECT_EQ(s.width, 0.5);
    EXPECT_EQ(s.bandLowHz, 150.0);
    EXPECT_EQ(s.bandHighHz, 6000.0);
    for (ParamId id : {ParamPosition, ParamWidth, ParamBandLow, ParamBandHigh}) {
        EffectParams one = defaultParams();
        one[id] = params[id];
        EXPECT_FALSE(sameSettings(engineSettingsFor(EffectKind::Mix, one, 48000),
                                  engineSettingsFor(EffectKind::Mix, defaultParams(), 48000)))
            << kParams[id].symbol;
    }
}

}  // namespace
