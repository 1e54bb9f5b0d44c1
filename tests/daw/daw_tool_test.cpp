// The DAW binaries against the file tool: every effect, through each
// format's own host, gives midsplit --bits float's samples bit for bit (the
// plug-in's output its reported latency late, the input followed by that
// much silence). Native builds only: the tool runs here.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cli/cli_support.h"
#include "daw/daw_host.h"
#include "daw/parameters.h"
#include "ladspa_lv2/host_support.h"

namespace {

struct ToolCase {
    int effect;
    int sampleRate;
};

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
        const AudioData input = readAudioFloats(folder + "/in.wav");
        ASSERT_EQ(expected.frames, frames);
        for (const char* format : {"clap", "vst3"}) {
            HostedPlugin plugin =
                std::string(format) == "clap" ? openClap(MIDSPLIT_CLAP_FILE) : openVst3(MIDSPLIT_VST3_BUNDLE);
            ASSERT_EQ(plugin.error, "");
            plugin.set(findParameter(plugin, "Effect")->id, c.effect);
            ASSERT_TRUE(plugin.activate(c.sampleRate, 4096));
            const int64_t latency = plugin.latency();
            std::vector<float> left(size_t(frames + latency)), right(left.size());
            for (int64_t t = 0; t < frames; ++t) {
                left[size_t(t)] = float(input.floats[size_t(2 * t)]);
                right[size_t(t)] = float(input.floats[size_t(2 * t + 1)]);
            }
            for (size_t at = 0; at < left.size();) {
                const int n = int(std::min<size_t>(1000, left.size() - at));
                float* channels[2] = {&left[at], &right[at]};
                plugin.process(channels, channels, n);
                at += size_t(n);
            }
            long differing = 0;
            for (int64_t t = 0; t < frames; ++t) {
                const float l = float(expected.floats[size_t(2 * t)]), r = float(expected.floats[size_t(2 * t + 1)]);
                differing += (std::memcmp(&l, &left[size_t(t + latency)], sizeof l) != 0) +
                             (std::memcmp(&r, &right[size_t(t + latency)], sizeof r) != 0);
            }
            EXPECT_EQ(differing, 0) << format << ", " << effect.label << " at " << c.sampleRate << ": "
                                    << expected.floats[20000] << " against " << left[size_t(10000 + latency)];
        }
    }
    removeTree(folder);
}

}  // namespace
