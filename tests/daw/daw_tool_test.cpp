// The DAW binaries against the file tool: every effect, through each
// format's own host, gives midsplit --bits float's samples bit for bit (the
// plug-in's output its reported latency late, the input followed by that
// much silence). Native builds only: the tool runs here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "cli/cli_support.h"
#include "daw/daw_host.h"
#include "daw/parameters.h"
#include "ladspa_lv2/host_support.h"

namespace {

// Compares the plug-in binaries with files written by the command-line tool. Each test writes a
// stereo float WAV, runs the tool on it, reads input and result back, then loads the CLAP and the
// VST3 build in turn. Parameters are set before activation and the latency is read after it. That
// latency sizes the buffers, so the zeros past the input push the last delayed samples out. Output
// frame t + latency is then held against the tool's frame t, and mismatches are counted so that
// one expectation reports a whole run.
struct ToolCase {
    int effect;
    int sampleRate;
};

// Every stereo effect runs at 44100; those with bassToSides run again at 96000. An effect added to
// kEffects within kStereoEffectCount is picked up without a change here.
std::vector<ToolCase> toolCases() {
    std::vector<ToolCase> cases;
    for (int e = 0; e < kStereoEffectCount; ++e) cases.push_back({e, 44100});
    for (int e = 0; e < kStereoEffectCount; ++e)
        if (kEffects[e].bassToSides) cases.push_back({e, 96000});
    return cases;
}

TEST(DawAgainstTheTool, EveryEffectGivesTheToolsFloatsBitForBit) {
    const std::string folder = makeScratchFolder();
    for (const ToolCase& c : toolCases()) {
        const EffectInfo& effect = kEffects[c.effect];
        const int64_t frames = c.sampleRate;  // one second
        writeFloatWav(folder + "/in.wav", c.sampleRate, mixedStereoFloats(frames, c.sampleRate, 31));
        std::string error;
        const std::string reference = midsplitReference(folder, folder + "/in.wav", effect, "float", error);
        ASSERT_FALSE(reference.empty()) << error;
        const AudioData expected = readAudioFloats(reference);
        // Read back from the file instead of kept from the generator, so the plug-in is fed the
        // same samples the tool read.
        const AudioData input = readAudioFloats(folder + "/in.wav");
        // The tool's file has no latency in it: as many frames as the input. The comparison below
        // relies on this when it shifts only the plug-in's side.
        ASSERT_EQ(expected.frames, frames);
        for (const char* format : {"clap", "vst3"}) {
            HostedPlugin plugin =
                std::string(format) == "clap" ? openClap(MIDSPLIT_CLAP_FILE) : openVst3(MIDSPLIT_VST3_BUNDLE);
            ASSERT_EQ(plugin.error, "");
            // The effect is chosen before activate, so the latency read afterwards belongs to this
            // effect.
            plugin.set(findParameter(plugin, "Effect")->id, c.effect);
            ASSERT_TRUE(plugin.activate(c.sampleRate, 4096));
            const int64_t latency = plugin.latency();
            // Value-initialised to zero: the last latency frames stay silent input and make room
            // for the delayed end of the output.
            std::vector<float> left(size_t(frames + latency)), right(left.size());
            for (int64_t t = 0; t < frames; ++t) {
                left[size_t(t)] = float(input.floats[size_t(2 * t)]);
                right[size_t(t)] = float(input.floats[size_t(2 * t + 1)]);
            }
            for (size_t at = 0; at < left.size();) {
                // The last block is whatever remains: with no latency at 44100, 44 blocks of 1000
                // and then one of 100.
                const int n = int(std::min<size_t>(1000, left.size() - at));
                // The same pointers serve as input and output, so this also covers in-place
                // processing. After the loop, left and right hold the output.
                float* channels[2] = {&left[at], &right[at]};
                plugin.process(channels, channels, n);
                at += size_t(n);
            }
            long differing = 0;
            for (int64_t t = 0; t < frames; ++t) {
                // Both sides are compared as 32-bit floats by their bytes, so 0.0 and -0.0 count
                // as different, which == would let pass.
                const float l = float(expected.floats[size_t(2 * t)]), r = float(expected.floats[size_t(2 * t + 1)]);
                differing += (std::memcmp(&l, &left[size_t(t + latency)], sizeof l) != 0) +
                             (std::memcmp(&r, &right[size_t(t + latency)], sizeof r) != 0);
            }
            // The sample shown on failure is the left one of frame 10000: index 20000 in the
            // interleaved file, 10000 + latency in the plug-in's buffer.
            EXPECT_EQ(differing, 0) << format << ", " << effect.label << " at " << c.sampleRate << ": "
                                    << expected.floats[20000] << " against " << left[size_t(10000 + latency)];
        }
    }
    removeTree(folder);
}

// The upmix plug-ins (CLAP and VST3) at settings other than the defaults, blocks of
// odd sizes, against midsplit --upmix --layout L with the same options.
TEST(DawAgainstTheTool, UpmixPluginsGiveTheToolsFloatsBitForBit) {
    // One setting under both its names: the plug-in's parameter name and the tool's option. Both
    // sides take the same value.
    struct Setting {
        const char* name;
        const char* option;
        double value;
    };
    const Setting settings[] = {{"Surround level", "--surround-level", -3.0}, {"LFE crossover", "--crossover", 90.0},
                                {"Position", "--position", -0.25}};
    const std::string folder = makeScratchFolder();
    const int rate = 44100;
    const int64_t frames = 50000;
    writeFloatWav(folder + "/in.wav", rate, mixedStereoFloats(frames, rate, 11));
    const AudioData input = readAudioFloats(folder + "/in.wav");
    for (const char* layout : {"5.1", "7.1"}) {
        SCOPED_TRACE(layout);
        std::vector<std::string> args = {"-q", "-f", "--bits", "float", "in.wav", "--upmix", "u.wav", "--layout", layout};
        // std::to_string writes six decimals, as in -0.250000. These values survive that exactly;
        // one needing more digits would reach the tool rounded and the plug-in unrounded.
        for (const Setting& s : settings) args.insert(args.end(), {s.option, std::to_string(s.value)});
        const RunResult run = runProgram(midsplitPath(), args, folder);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const AudioData expected = readAudioFloats(folder + "/u.wav");
        ASSERT_EQ(expected.frames, frames);

        for (const char* format : {"clap", "vst3"}) {
            SCOPED_TRACE(format);
            HostedPlugin plugin = std::string(format) == "clap"
                                      ? openClap(MIDSPLIT_CLAP_FILE, std::string("midsplit.upmix-") + layout)
                                      : openVst3(MIDSPLIT_VST3_BUNDLE, std::string("Midsplit Upmix ") + layout);
            ASSERT_EQ(plugin.error, "");
            const int channels = plugin.outputChannels;
            ASSERT_EQ(channels, std::string(layout) == "5.1" ? 6 : 8);
            for (const Setting& s : settings) plugin.set(findParameter(plugin, s.name)->id, s.value);
            ASSERT_TRUE(plugin.activate(rate, 4096));
            const int64_t latency = plugin.latency();
            const size_t total = size_t(frames + latency);
            std::vector<float> left(total), right(total);
            for (int64_t t = 0; t < frames; ++t) {
                left[size_t(t)] = float(input.floats[size_t(2 * t)]);
                right[size_t(t)] = float(input.floats[size_t(2 * t + 1)]);
            }
            std::vector<std::vector<float>> out(static_cast<size_t>(channels), std::vector<float>(total));
            // The sizes repeat in this order. 4096 equals the maximum given to activate, and 1 is
            // the smallest block with audio.
            const int blocks[] = {1000, 37, 4096, 1};
            for (size_t at = 0, b = 0; at < total; ++b) {
                const int n = int(std::min<size_t>(size_t(blocks[b % 4]), total - at));
                float* in[2] = {&left[at], &right[at]};
                std::vector<float*> o;
                // The pointers are made anew for each block because every channel starts at the
                // new offset. out is not resized in the loop, so they stay valid during the call.
                for (auto& channel : out) o.push_back(&channel[at]);
                plugin.process(in, o.data(), n);
                at += size_t(n);
            }
            long differing = 0;
            for (int64_t t = 0; t < frames; ++t)
                for (int c = 0; c < channels; ++c) {
                    // The file is interleaved: in 5.1, channel 3 of frame 2 is at 2 * 6 + 3 = 15.
                    // The plug-in's channel order must therefore be the file's.
                    const float e = float(expected.floats[size_t(t * channels + c)]);
                    differing += std::memcmp(&e, &out[size_t(c)][size_t(t + latency)], sizeof e) != 0;
                }
            EXPECT_EQ(differing, 0);
        }
    }
    removeTree(folder);
}

}  // namespace
