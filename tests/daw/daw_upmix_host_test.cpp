// The CLAP upmix plug-ins in the project's CLAP host: stereo in, a surround
// port with its channel map out, the row's controls as parameters, the
// processor's latency, its output bit for bit with automation at its frame,
// and state.
#include <gtest/gtest.h>

#include <clap/ext/surround.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "daw/daw_host.h"
#include "effects/effect_table.h"
#include "effects/processor.h"

namespace {

struct UpmixPlugin {
    const char* id;
    const char* name;
    const EffectInfo& row;
    std::vector<int> speakers;  // the CLAP channel map
};

const std::vector<UpmixPlugin>& upmixPlugins() {
    static const std::vector<UpmixPlugin> plugins = {
        {"midsplit.upmix-5.1", "Midsplit Upmix 5.1", kEffects[kStereoEffectCount + 1],
         {CLAP_SURROUND_FL, CLAP_SURROUND_FR, CLAP_SURROUND_FC, CLAP_SURROUND_LFE, CLAP_SURROUND_SL, CLAP_SURROUND_SR}},
        {"midsplit.upmix-7.1", "Midsplit Upmix 7.1", kEffects[kStereoEffectCount + 2],
         {CLAP_SURROUND_FL, CLAP_SURROUND_FR, CLAP_SURROUND_FC, CLAP_SURROUND_LFE, CLAP_SURROUND_BL, CLAP_SURROUND_BR,
          CLAP_SURROUND_SL, CLAP_SURROUND_SR}},
    };
    return plugins;
}

std::vector<float> signal(int frames, double frequency, double phase) {
    std::vector<float> s(static_cast<size_t>(frames));
    for (int t = 0; t < frames; ++t) s[size_t(t)] = float(0.4 * std::sin(frequency * t + phase) + 0.1 * std::sin(0.31 * t));
    return s;
}

TEST(DawUpmix, DescribesStereoInAndTheLayoutOut) {
    EXPECT_EQ(openClap(MIDSPLIT_CLAP_FILE).name, "Midsplit");  // the stereo plug-in stays the first
    for (const UpmixPlugin& u : upmixPlugins()) {
        SCOPED_TRACE(u.id);
        ASSERT_EQ(u.row.layout->channels, int(u.speakers.size()));
        HostedPlugin plugin = openClap(MIDSPLIT_CLAP_FILE, u.id);
        ASSERT_EQ(plugin.error, "");
        EXPECT_EQ(plugin.name, u.name);
        EXPECT_NE(plugin.category.find("surround"), std::string::npos) << plugin.category;
        EXPECT_EQ(plugin.inputChannels, 2);
        EXPECT_EQ(plugin.outputChannels, u.row.layout->channels);
        EXPECT_EQ(plugin.outputPortType, "surround");
        EXPECT_EQ(plugin.outputSpeakers, u.speakers);
        ASSERT_EQ(int(plugin.parameters.size()), u.row.controls->count);
        for (int i = 0; i < u.row.controls->count; ++i) {
            const ParamInfo& row = kParams[u.row.controls->ids[i]];
            EXPECT_EQ(plugin.parameters[size_t(i)].name, row.name);
            EXPECT_EQ(plugin.parameters[size_t(i)].defaultValue, row.defaultValue) << row.name;
            EXPECT_EQ(plugin.get(plugin.parameters[size_t(i)].id), float(row.defaultValue)) << row.name;
        }
        EXPECT_EQ(plugin.latency(), uint32_t(effectLatency(u.row)));
        ASSERT_TRUE(plugin.activate(48000, 512));
        EXPECT_EQ(plugin.latency(), uint32_t(effectLatency(u.row)));
        EXPECT_EQ(plugin.latencyNotices(), 0);
        EXPECT_EQ(plugin.text(findParameter(plugin, "LFE crossover")->id, 90.0), "90 Hz");
    }
    EXPECT_NE(openClap(MIDSPLIT_CLAP_FILE, "midsplit.upmix-6.1").error, "");
}

// The processor of the row run alone, the same values set at the same frames.
TEST(DawUpmix, OutputIsTheProcessorsWithAutomationAtItsFrame) {
    constexpr int kBlock = 1000, kBlocks = 40, kAt = 700, kFrames = kBlock * kBlocks;
    const std::vector<float> left = signal(kFrames, 0.05, 0.0), right = signal(kFrames, 0.031, 1.0);
    for (const UpmixPlugin& u : upmixPlugins()) {
        SCOPED_TRACE(u.id);
        const int channels = u.row.layout->channels;
        HostedPlugin plugin = openClap(MIDSPLIT_CLAP_FILE, u.id);
        ASSERT_EQ(plugin.error, "");
        const uint32_t surround = findParameter(plugin, "Surround level")->id;
        plugin.set(findParameter(plugin, "Position")->id, 0.5);
        ASSERT_TRUE(plugin.activate(44100, kBlock));
        Processor* reference = processorCreate(u.row);
        ASSERT_NE(reference, nullptr);
        processorSetAtOnce(*reference, ParamPosition, 0.5);
        ASSERT_TRUE(processorStart(*reference, 44100));

        std::vector<std::vector<float>> got(static_cast<size_t>(channels), std::vector<float>(kFrames)), want = got;
        for (int b = 0; b < kBlocks; ++b) {
            const int at = b * kBlock;
            const double level = b % 2 ? -9.0 : 2.0;
            plugin.setAt(surround, level, kAt);
            plugin.setAt(99, 1.0, 10);  // no such parameter: ignored
            const float* in[2] = {&left[size_t(at)], &right[size_t(at)]};
            std::vector<float*> out, ref;
            for (int c = 0; c < channels; ++c) out.push_back(&got[size_t(c)][size_t(at)]);
            plugin.process(const_cast<float* const*>(in), out.data(), kBlock);
            for (int c = 0; c < channels; ++c) ref.push_back(&want[size_t(c)][size_t(at)]);
            processorRun(*reference, in, ref.data(), kAt);
            processorSet(*reference, ParamSurroundLevel, level);
            const float* rest[2] = {in[0] + kAt, in[1] + kAt};
            for (float*& r : ref) r += kAt;
            processorRun(*reference, rest, ref.data(), kBlock - kAt);
        }
        processorDestroy(reference);
        for (int c = 0; c < channels; ++c) {
            EXPECT_EQ(got[size_t(c)], want[size_t(c)]) << "channel " << c;
            EXPECT_NE(*std::max_element(got[size_t(c)].begin(), got[size_t(c)].end()), 0.0f) << "channel " << c;
        }
        EXPECT_EQ(plugin.get(surround), -9.0);
    }
}

TEST(DawUpmix, StateRoundTripsAndBadStatesAreRefused) {
    for (const UpmixPlugin& u : upmixPlugins()) {
        SCOPED_TRACE(u.id);
        HostedPlugin plugin = openClap(MIDSPLIT_CLAP_FILE, u.id);
        ASSERT_EQ(plugin.error, "");
        const uint32_t lfe = findParameter(plugin, "LFE")->id, crossover = findParameter(plugin, "LFE crossover")->id;
        plugin.set(lfe, 0.0);
        plugin.set(crossover, 1e30);  // held to the row's maximum
        const std::vector<uint8_t> saved = plugin.save();  // before any audio
        ASSERT_FALSE(saved.empty());
        HostedPlugin other = openClap(MIDSPLIT_CLAP_FILE, u.id);
        ASSERT_TRUE(other.load(saved));
        for (const HostParameter& p : plugin.parameters) EXPECT_EQ(other.get(p.id), plugin.get(p.id)) << p.name;
        EXPECT_EQ(other.get(crossover), kParams[ParamCrossover].maximum);

        const std::string text(saved.begin(), saved.end());
        const std::string bad[] = {"", "garbage", text.substr(0, text.size() - 1),
                                   "midsplit-upmix 1\ncrossover nan\n", "midsplit-upmix 1\ncrossover 3dB\n"};
        HostedPlugin fresh = openClap(MIDSPLIT_CLAP_FILE, u.id);
        for (const std::string& b : bad) {
            EXPECT_FALSE(fresh.load(std::vector<uint8_t>(b.begin(), b.end()))) << b;
            EXPECT_EQ(fresh.get(crossover), kParams[ParamCrossover].defaultValue) << b;
        }
    }
}

}  // namespace
