// The LADSPA library in sox, a host this project did not write: its
// metadata, its delay, its output against midsplit's, and two instances in
// one sox chain.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "ladspa_lv2/host_output.h"
#include "ladspa_lv2/host_support.h"

namespace {

constexpr int64_t kClipFrames = 3 * 44100;

// sox passes samples to plug-ins as floats rounded to 25 bits, and its float
// files are made of the same; its 32-bit integer files keep the plug-in's
// output to 32 bits, so the comparisons with midsplit use those.
const std::vector<std::string> kInt32 = {"-e", "signed-integer", "-b", "32"};

// sox asks a value for every control port, the latency output included: the
// trailing "0" is that value, which the plug-in overwrites.
std::vector<std::string> ladspaEffect(const EffectInfo& effect) {
    return {"ladspa", "midsplit.so", effect.label, "0"};
}

class SoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        usePluginsFromBuild();
        ASSERT_FALSE(soxPath().empty()) << "sox is not installed: run scripts/setup.sh";
    }

    // sox IN OUT(float) [effects...]; returns the output.
    AudioData sox(const std::string& input, const std::string& output, const std::vector<std::string>& effects,
                  const std::vector<std::string>& outputFormat = {"-e", "floating-point", "-b", "32"}) {
        std::vector<std::string> args = {"-D", input};
        args.insert(args.end(), outputFormat.begin(), outputFormat.end());
        args.push_back(output);
        args.insert(args.end(), effects.begin(), effects.end());
        return hostOutput(soxPath(), args, folder.path, output);
    }

    ScratchFolder folder;
};

TEST_F(SoxTest, AnalysepluginListsTheEffectsWithTheirPorts) {
    ASSERT_FALSE(analysepluginPath().empty()) << "ladspa-sdk is not installed: run scripts/setup.sh";
    const RunResult run = runProgram(analysepluginPath(), {"midsplit.so"}, folder.path);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const EffectInfo& effect : kEffects) {
        EXPECT_NE(run.out.find("Plugin Name: \"" + std::string(effect.name) + "\"\nPlugin Label: \"" + effect.label +
                               "\"\nPlugin Unique ID: " + std::to_string(effect.ladspaId) + "\n"),
                  std::string::npos)
            << effect.name;
    }
    const std::string ports =
        "Ports:\t\"Left In\" input, audio\n\t\"Right In\" input, audio\n\t\"Left Out\" output, audio\n"
        "\t\"Right Out\" output, audio\n\t\"latency\" output, control, 0 to 8192, integer\n";
    int found = 0;
    for (std::size_t at = run.out.find(ports); at != std::string::npos; at = run.out.find(ports, at + 1)) ++found;
    EXPECT_EQ(found, kStereoEffectCount) << run.out;
    // The Mix effect's controls follow, with the ranges and defaults hosts offer.
    const std::string controls =
        "\t\"latency\" output, control, 0 to 8192, integer\n"
        "\t\"Center level\" input, control, -60 to 12, default 0\n"
        "\t\"Sides level\" input, control, -60 to 12, default 0\n"
        "\t\"Bass to sides\" input, control, toggled, default 0\n"
        "\t\"Bass cutoff\" input, control, 40 to 1000, default 200, logarithmic\n";
    EXPECT_NE(run.out.find(controls), std::string::npos) << run.out;
}

// Identical channels: the center is the input and the sides are silent once
// the delay is taken out and the fade-in is over; before the delay, silence.
TEST_F(SoxTest, PureCenterGivesTheInputAsCenterAndSilentSides) {
    const std::vector<double> input = pureCenterFloats(kClipFrames, 44100);
    writeFloatWav(folder.file("in.wav"), 44100, input);
    for (int i : {0, 1}) {  // Sides, Center
        const EffectInfo& effect = kEffects[i];
        SCOPED_TRACE(effect.name);
        std::vector<std::string> effects = {"pad", "0", std::to_string(kLatency) + "s"};
        const std::vector<std::string> plugin = ladspaEffect(effect);
        effects.insert(effects.end(), plugin.begin(), plugin.end());
        const AudioData out = sox(folder.file("in.wav"), folder.file("out.wav"), effects);
        ASSERT_EQ(out.frames, kClipFrames + kLatency);
        const PureCenterResult result = checkPureCenter(out, input, (effect.kind == EffectKind::Center));
        EXPECT_EQ(result.leading, 0.0);
        EXPECT_LT(result.worst, 1e-6);
    }
}

// sox -l reads the "latency" port and drops that many frames: the output
// starts aligned with the input. (sox 14.4.2 then flushes only half the delay
// of a stereo plug-in at the end, so the output may end early.)
TEST_F(SoxTest, LatencyCompensationAlignsTheOutputWithTheInput) {
    const EffectInfo& center = kEffects[extractionEffectIndex(true, false)];
    writeFloatWav(folder.file("in.wav"), 44100, mixedStereoFloats(kClipFrames, 44100, 5));
    std::string error;
    const std::string reference = midsplitReference(folder.path, folder.file("in.wav"), center, "32", error);
    if (reference.empty()) GTEST_SKIP() << error;
    const AudioData out = sox(folder.file("in.wav"), folder.file("out.wav"),
                              {"ladspa", "-l", "midsplit.so", center.label}, kInt32);
    ASSERT_GE(out.frames, kClipFrames - kLatency);
    const Agreement agreement = compareDelayed(out, 0, readAudioFloats(reference), out.frames);
    EXPECT_EQ(agreement.outside, 0) << describe(agreement);
}

// Two instances in one sox process, one feeding the other, give what the two
// effects give one after the other in separate runs (32-bit files in
// between carry sox's own sample words exactly).
TEST_F(SoxTest, TwoInstancesInOneChainDoNotDisturbEachOther) {
    writeFloatWav(folder.file("in.wav"), 44100, mixedStereoFloats(kClipFrames, 44100, 6));
    std::vector<std::string> chain = ladspaEffect(kEffects[extractionEffectIndex(true, false)]);
    const std::vector<std::string> second = ladspaEffect(kEffects[extractionEffectIndex(true, true)]);
    chain.insert(chain.end(), second.begin(), second.end());
    const AudioData together = sox(folder.file("in.wav"), folder.file("together.wav"), chain, kInt32);
    sox(folder.file("in.wav"), folder.file("first.wav"), ladspaEffect(kEffects[extractionEffectIndex(true, false)]), kInt32);
    const AudioData apart = sox(folder.file("first.wav"), folder.file("apart.wav"), second, kInt32);
    ASSERT_EQ(together.frames, kClipFrames);
    EXPECT_EQ(together.floats, apart.floats);
    EXPECT_GT(loudest(together), 0.01);  // the chain let sound through: the test compares audio, not silence
}

class SoxAgreementTest : public SoxTest, public ::testing::WithParamInterface<HostCase> {};

// sox's output, delay removed, against midsplit's for the same file.
TEST_P(SoxAgreementTest, EqualsMidsplitWithinRounding) {
    const HostCase c = GetParam();
    const EffectInfo& effect = kEffects[c.effect];
    const int64_t frames = 3 * int64_t(c.sampleRate);
    writeFloatWav(folder.file("in.wav"), c.sampleRate, mixedStereoFloats(frames, c.sampleRate, 7));
    std::string error;
    const std::string reference = midsplitReference(folder.path, folder.file("in.wav"), effect, "32", error);
    if (reference.empty()) GTEST_SKIP() << error;
    const int64_t delay = effectLatency(effect);
    std::vector<std::string> effects = {"pad", "0", std::to_string(delay) + "s"};
    const std::vector<std::string> plugin = ladspaEffect(effect);
    effects.insert(effects.end(), plugin.begin(), plugin.end());
    const AudioData out = sox(folder.file("in.wav"), folder.file("out.wav"), effects, kInt32);
    const Agreement agreement = compareDelayed(out, delay, readAudioFloats(reference), frames);
    std::printf("sox %s at %d: %s\n", effect.label, c.sampleRate, describe(agreement).c_str());
    RecordProperty("agreement", describe(agreement));
    EXPECT_EQ(agreement.compared, 2 * frames);
    EXPECT_EQ(agreement.outside, 0) << describe(agreement);
}

INSTANTIATE_TEST_SUITE_P(Effects, SoxAgreementTest, ::testing::ValuesIn(hostCases()),
                         [](const ::testing::TestParamInfo<HostCase>& info) { return hostCaseName(info.param); });

}  // namespace
