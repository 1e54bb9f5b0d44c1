// The LV2 bundle in hosts this project did not write: its metadata checked
// by the LV2 validator and read by lilv, and its audio through lv2apply and
// ffmpeg's lv2 filter, against midsplit, with two instances in one ffmpeg.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "ladspa_lv2/host_output.h"
#include "ladspa_lv2/host_support.h"

namespace {

// Three seconds at 44.1 kHz, 132300 frames. The agreement test works out its own length from each
// case's sample rate.
constexpr int64_t kClipFrames = 3 * 44100;

// Each host is a separate program that takes and leaves its audio as files in the scratch folder,
// so a test writes its input there first and reads the result back afterwards.
class Lv2HostTest : public ::testing::Test {
protected:
    void SetUp() override { usePluginsFromBuild(); }

    // The effect's URI tells lv2apply which plug-in to load. The check is an EXPECT because
    // gtest's ASSERT macros return without a value and can't be used in a function that returns
    // audio.
    AudioData lv2apply(const std::string& input, const std::string& output, const EffectInfo& effect) {
        EXPECT_FALSE(lv2applyPath().empty()) << "lilv-utils is not installed: run scripts/setup.sh";
        return hostOutput(lv2applyPath(), {"-i", input, "-o", output, effect.uri}, folder.path, output);
    }

    // ffmpeg -i INPUT GRAPH_ARGS OUTPUT_ARGS, e.g. a -filter_complex graph
    // and the -map options and files of its outputs.
    void ffmpeg(const std::string& input, const std::vector<std::string>& graphArgs,
                const std::vector<std::string>& outputArgs) {
        EXPECT_FALSE(ffmpegPath().empty()) << "ffmpeg is not installed: run scripts/setup.sh";
        // -nostdin keeps ffmpeg from reading the terminal, -y overwrites an output instead of
        // asking, and the error log level leaves only real errors in the text shown on failure.
        // What follows -i INPUT applies to the outputs.
        std::vector<std::string> args = {"-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-i", input};
        args.insert(args.end(), graphArgs.begin(), graphArgs.end());
        args.insert(args.end(), outputArgs.begin(), outputArgs.end());
        const RunResult run = runProgram(ffmpegPath(), args, folder.path);
        EXPECT_EQ(run.exitCode, 0) << run.err;
    }

    // For graphs with one input and one output. The file holds 32-bit floats, so samples are not
    // rounded to integers before they are compared.
    AudioData ffmpegChain(const std::string& input, const std::string& output, const std::string& chain) {
        ffmpeg(input, {"-af", chain}, {"-c:a", "pcm_f32le", output});
        return readAudioFloats(output);
    }

    // gtest builds a new fixture object for each test, so names such as in.wav can be used again
    // from test to test.
    ScratchFolder folder;
};

TEST_F(Lv2HostTest, MetadataPassesTheValidator) {
    ASSERT_FALSE(lv2ValidatePath().empty()) << "lv2-dev is not installed: run scripts/setup.sh";
    // All three files go into one run, so the error count covers the bundle's description as a
    // whole.
    const RunResult run = runProgram(
        lv2ValidatePath(),
        {lv2BundlePath() + "/manifest.ttl", lv2BundlePath() + "/midsplit.ttl", lv2BundlePath() + "/presets.ttl"},
        folder.path);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    // Asked for besides the exit code, and looked for in both streams, so it doesn't matter which
    // one carries the summary.
    EXPECT_NE((run.out + run.err).find("Found 0 errors"), std::string::npos) << run.out << run.err;
}

TEST_F(Lv2HostTest, LilvFindsTheEffectsWithNamesPortsAndLatency) {
    ASSERT_FALSE(lv2infoPath().empty()) << "lilv-utils is not installed: run scripts/setup.sh";
    for (const EffectInfo& effect : kEffects) {
        SCOPED_TRACE(effect.uri);
        const RunResult run = runProgram(lv2infoPath(), {effect.uri}, folder.path);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // The spaces follow lv2info's columns. The closing newline makes the match whole: a longer
        // name that merely begins with this one, or port 10 where port 1 is expected below,
        // doesn't pass.
        EXPECT_NE(run.out.find("Name:              " + std::string(effect.name) + "\n"), std::string::npos);
        EXPECT_NE(run.out.find("Has latency:       yes, reported by port " + std::to_string(latencyPort(effect)) + "\n"),
                  std::string::npos);
        // The vendor hosts list (from the project's maintainer).
        EXPECT_NE(run.out.find("Author:            Midsplit\n"), std::string::npos);
        // The folder shows that lilv took the plug-in from this bundle and not from a copy
        // elsewhere. The match stops at the slash, since the binary's file name follows.
        EXPECT_NE(run.out.find("Binary:            file://" + lv2BundlePath() + "/"), std::string::npos);
        // Effects without a layout of their own use the first ports of kPorts. With a count of 5,
        // symbols 0 to 4 must be listed and those from 5 on must be absent. With a layout the loop
        // ends at once.
        for (int i = 0; i < MixPortCount && !effect.layout; ++i) {
            const bool has = run.out.find("Symbol:      " + std::string(kPorts[i].symbol) + "\n") != std::string::npos;
            EXPECT_EQ(has, i < effectPortCount(effect)) << kPorts[i].symbol;
        }
        for (int i = 0; i < effectPortCount(effect); ++i) {
            const std::string symbol = effectPort(effect, i).symbol;
            EXPECT_NE(run.out.find("Symbol:      " + symbol + "\n"), std::string::npos) << symbol;
        }
        // lv2info prints the default as a float with six decimals, so a latency of 4096 is looked
        // for as 4096.000000.
        const std::string latencyDefault = "Default:     " + std::to_string(effectLatency(effect)) + ".000000\n";
        EXPECT_NE(run.out.find(latencyDefault), std::string::npos) << run.out;
    }
}

// Identical channels, in both LV2 hosts: silence for the reported delay, then
// the center is the input and the sides are silent once the fade-in is over.
TEST_F(Lv2HostTest, PureCenterGivesTheInputAsCenterAndSilentSides) {
    const std::vector<double> input = pureCenterFloats(kClipFrames, 44100);
    // The hosts write as many frames as they read, so the clip is lengthened by the delay;
    // otherwise its last kLatency frames would never come out.
    writeFloatWav(folder.file("in.wav"), 44100, withSilence(input, kLatency));
    for (int i : {0, 1}) {  // Sides, Center
        const EffectInfo& effect = kEffects[i];
        const AudioData outputs[] = {
            lv2apply(folder.file("in.wav"), folder.file("lv2apply.wav"), effect),
            ffmpegChain(folder.file("in.wav"), folder.file("ffmpeg.wav"), ffmpegLv2Filter(effect.uri)),
        };
        for (const AudioData& out : outputs) {
            // The element's address tells which host made the output, so the loop has to go by
            // reference: a copy would never match outputs[0].
            SCOPED_TRACE(std::string(effect.name) + (&out == &outputs[0] ? " in lv2apply" : " in ffmpeg"));
            ASSERT_EQ(out.frames, kClipFrames + kLatency);
            const PureCenterResult result = checkPureCenter(out, input, (effect.kind == EffectKind::Center));
            // Exactly zero before the delay, as nothing has come through yet; after it, a small
            // rounding error is allowed.
            EXPECT_EQ(result.leading, 0.0);
            EXPECT_LT(result.worst, 1e-6);
        }
    }
}

// Two instances live in one ffmpeg at once, on the two branches of a split
// and one after the other in a chain: each gives what it gives alone.
TEST_F(Lv2HostTest, TwoInstancesInOneFfmpegDoNotDisturbEachOther) {
    writeFloatWav(folder.file("in.wav"), 44100, mixedStereoFloats(kClipFrames, 44100, 8));
    const std::string center = ffmpegLv2Filter(kEffects[extractionEffectIndex(true, false)].uri),
                      sides = ffmpegLv2Filter(kEffects[extractionEffectIndex(false, false)].uri);
    // asplit feeds the same input to two plug-in instances, whose results [c] and [s] go to
    // separate files. In ffmpeg, -map and -c:a apply to the next output file named, so the order
    // of these arguments matters.
    ffmpeg(folder.file("in.wav"),
           {"-filter_complex", "[0:a]asplit[a][b];[a]" + center + "[c];[b]" + sides + "[s]"},
           {"-map", "[c]", "-c:a", "pcm_f32le", folder.file("split-center.wav"), "-map", "[s]", "-c:a",
            "pcm_f32le", folder.file("split-sides.wav")});
    // Each reference comes from an ffmpeg process of its own, with a single instance in it.
    // center.wav is used again below as the input of the second effect.
    const AudioData centerAlone = ffmpegChain(folder.file("in.wav"), folder.file("center.wav"), center);
    const AudioData sidesAlone = ffmpegChain(folder.file("in.wav"), folder.file("sides.wav"), sides);
    EXPECT_EQ(readAudioFloats(folder.file("split-center.wav")).floats, centerAlone.floats);
    EXPECT_EQ(readAudioFloats(folder.file("split-sides.wav")).floats, sidesAlone.floats);

    const std::string centerBass = ffmpegLv2Filter(kEffects[extractionEffectIndex(true, true)].uri);
    // The comma links the two filters, so the second instance gets the first one's output inside
    // the same process.
    const AudioData chained = ffmpegChain(folder.file("in.wav"), folder.file("chain.wav"), center + "," + centerBass);
    // center.wav must already have been written above. It holds floats, so passing through the
    // file loses nothing and the two ways can be compared exactly.
    const AudioData apart = ffmpegChain(folder.file("center.wav"), folder.file("apart.wav"), centerBass);
    EXPECT_EQ(chained.floats, apart.floats);
    EXPECT_GT(loudest(chained), 0.01);  // sound got through both: the comparison is of audio, not silence
}

// The parameter interface is added by itself because TestWithParam would bring in a second
// ::testing::Test base beside the fixture's.
class Lv2AgreementTest : public Lv2HostTest, public ::testing::WithParamInterface<HostCase> {};

// Both hosts' output, delay removed, against midsplit's for the same file.
TEST_P(Lv2AgreementTest, EqualsMidsplitWithinRounding) {
    const HostCase c = GetParam();
    const EffectInfo& effect = kEffects[c.effect];
    const int64_t frames = 3 * int64_t(c.sampleRate);
    const int64_t delay = effectLatency(effect);
    const std::vector<double> input = mixedStereoFloats(frames, c.sampleRate, 9);
    // midsplit gets the plain clip, the hosts the one padded by the delay, so that the end of the
    // clip still comes out of the plug-in.
    writeFloatWav(folder.file("in.wav"), c.sampleRate, input);
    writeFloatWav(folder.file("padded.wav"), c.sampleRate, withSilence(input, delay));
    std::string error;
    const std::string reference = midsplitReference(folder.path, folder.file("in.wav"), effect, "float", error);
    // An empty path means there is no reference to compare with: the test is skipped with the
    // reason, not failed.
    if (reference.empty()) GTEST_SKIP() << error;
    const AudioData expected = readAudioFloats(reference);

    const AudioData byLv2apply = lv2apply(folder.file("padded.wav"), folder.file("lv2apply.wav"), effect);
    const AudioData byFfmpeg = ffmpegChain(folder.file("padded.wav"), folder.file("ffmpeg.wav"), ffmpegLv2Filter(effect.uri));
    // Pointers, not copies, so that the address can name the host.
    for (const AudioData* out : {&byLv2apply, &byFfmpeg}) {
        const char* host = out == &byLv2apply ? "lv2apply" : "ffmpeg";
        const Agreement agreement = compareDelayed(*out, delay, expected, frames);
        std::printf("%s %s at %d: %s\n", host, effect.label, c.sampleRate, describe(agreement).c_str());
        // The host is part of the key because gtest keeps only the last value recorded under a
        // key, and this loop records two.
        RecordProperty(std::string(host) + "_agreement", describe(agreement));
        // Two channels of every frame, 264600 samples at 44100 Hz. Without this check an output
        // that ended early could pass with nothing outside the bound.
        EXPECT_EQ(agreement.compared, 2 * frames) << host;
        EXPECT_EQ(agreement.outside, 0) << host << ": " << describe(agreement);
    }
}

// One test for each case hostCases() returns. The lambda unwraps the parameter, since hostCaseName
// is given the case itself and not gtest's TestParamInfo.
INSTANTIATE_TEST_SUITE_P(Effects, Lv2AgreementTest, ::testing::ValuesIn(hostCases()),
                         [](const ::testing::TestParamInfo<HostCase>& info) { return hostCaseName(info.param); });

}  // namespace
