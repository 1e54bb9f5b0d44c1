// The upmix plug-ins as hosts load them: lilv finds each layout's LV2
// plug-in with its ports and latency, the LADSPA library gives the same
// plug-ins after the effects, and both, run in odd blocks with controls set,
// write what midsplit --upmix writes for the same settings, bit for bit; so
// does ffmpeg's lv2 filter, its multichannel output the latency late.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <ladspa.h>
#include <lilv/lilv.h>

#include <string>
#include <vector>

#include "effects/upmix.h"
#include "ladspa_lv2/common/ports.h"
#include "ladspa_lv2/host_support.h"

namespace {

constexpr int kFrames = 50000;
const int kBlocks[] = {1000, 37, 4096, 1};

// The upmix rows of the effect table, after the stereo effects.
const std::vector<EffectInfo> kUpmixPlugins(kEffects + kStereoEffectCount, kEffects + kEffectCount);

// The settings of the comparison: a control off its default from each kind.
struct Setting {
    ParamId control;
    const char* option;
    float value;
};
const Setting kSettings[] = {{ParamSurroundLevel, "--surround-level", -3.0f},
                             {ParamCrossover, "--crossover", 90.0f},
                             {ParamPosition, "--position", -0.25f}};

// Runs a plug-in through its port calls on `input` (interleaved stereo)
// followed by kUpmixLatency frames of silence; the channels, latency removed.
template <typename Connect, typename Run>
std::vector<std::vector<float>> runPlugin(const EffectInfo& row, const std::vector<double>& input,
                                          Connect connect, Run run) {
    const UpmixLayout& layout = *row.layout;
    const int total = kFrames + kUpmixLatency, count = row.controls->count;
    std::vector<float> left(total), right(total), controls(count), latency(1);
    for (int t = 0; t < kFrames; ++t) left[t] = float(input[2 * t]), right[t] = float(input[2 * t + 1]);
    std::vector<std::vector<float>> out(layout.channels, std::vector<float>(total));
    for (int c = 0; c < count; ++c) {
        controls[c] = float(kParams[row.controls->ids[c]].defaultValue);
        for (const Setting& s : kSettings)
            if (row.controls->ids[c] == s.control) controls[c] = s.value;
    }
    for (int c = 0; c < count; ++c) connect(controlPortOf(row, c), &controls[c]);
    connect(latencyPort(row), latency.data());
    for (int done = 0, b = 0; done < total; ++b) {
        const int n = std::min(kBlocks[b % 4], total - done);
        connect(0, left.data() + done);
        connect(1, right.data() + done);
        for (int ch = 0; ch < layout.channels; ++ch) connect(outputPort(ch), out[ch].data() + done);
        run(n);
        done += n;
    }
    EXPECT_EQ(latency[0], float(kUpmixLatency));
    for (auto& channel : out) channel.erase(channel.begin(), channel.begin() + kUpmixLatency);
    return out;
}

class UpmixHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        usePluginsFromBuild();
        input = mixedStereoFloats(kFrames, 44100, 11);
        writeFloatWav(folder.file("in.wav"), 44100, input);
    }
    // midsplit --upmix's float output for the layout, per channel.
    std::vector<std::vector<float>> reference(const UpmixLayout& layout) {
        std::vector<std::string> args = {"in.wav", "--upmix", "u.wav", "--layout", layout.name, "--bits", "float",
                                         "-f", "-q"};
        for (const Setting& s : kSettings) args.insert(args.end(), {s.option, std::to_string(s.value)});
        const RunResult run = runProgram(midsplitPath(), args, folder.path);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const AudioData data = readAudioFloats(folder.file("u.wav"));
        std::vector<std::vector<float>> out(layout.channels);
        for (int64_t t = 0; t < data.frames; ++t)
            for (int ch = 0; ch < layout.channels; ++ch) out[ch].push_back(float(data.floats[t * layout.channels + ch]));
        return out;
    }
    ScratchFolder folder;
    std::vector<double> input;
};

TEST_F(UpmixHostTest, Lv2PluginsWriteWhatTheFileToolWrites) {
    LilvWorld* world = lilv_world_new();
    lilv_world_load_all(world);  // LV2_PATH: the build's bundle
    for (const EffectInfo& p : kUpmixPlugins) {
        SCOPED_TRACE(p.uri);
        const UpmixLayout& layout = *p.layout;
        LilvNode* uri = lilv_new_uri(world, p.uri);
        const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
        lilv_node_free(uri);
        ASSERT_NE(plugin, nullptr);
        EXPECT_EQ(lilv_plugin_get_num_ports(plugin), uint32_t(effectPortCount(p)));
        ASSERT_TRUE(lilv_plugin_has_latency(plugin));
        EXPECT_EQ(lilv_plugin_get_latency_port_index(plugin), uint32_t(latencyPort(p)));
        for (int ch = 0; ch < layout.channels; ++ch) {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, outputPort(ch));
            EXPECT_STREQ(lilv_node_as_string(lilv_port_get_symbol(plugin, port)), effectPort(p, outputPort(ch)).symbol);
        }
        LilvInstance* instance = lilv_plugin_instantiate(plugin, 44100.0, nullptr);
        ASSERT_NE(instance, nullptr);
        lilv_instance_activate(instance);
        const auto out = runPlugin(
            p, input, [&](int port, float* data) { lilv_instance_connect_port(instance, port, data); },
            [&](int n) { lilv_instance_run(instance, n); });
        lilv_instance_deactivate(instance);
        lilv_instance_free(instance);
        EXPECT_EQ(out, reference(layout));
    }
    lilv_world_free(world);
}

TEST_F(UpmixHostTest, LadspaPluginsWriteWhatTheFileToolWrites) {
    void* library = dlopen((std::string(getenv("LADSPA_PATH")) + "/midsplit.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    const auto descriptorOf = reinterpret_cast<LADSPA_Descriptor_Function>(dlsym(library, "ladspa_descriptor"));
    ASSERT_NE(descriptorOf, nullptr);
    for (int i = 0; i < kLayoutCount; ++i) {
        const EffectInfo& p = kUpmixPlugins[i];
        SCOPED_TRACE(p.label);
        const LADSPA_Descriptor* d = descriptorOf(kStereoEffectCount + i);
        ASSERT_NE(d, nullptr);
        EXPECT_STREQ(d->Label, p.label);
        EXPECT_EQ(d->UniqueID, p.ladspaId);
        ASSERT_EQ(d->PortCount, (unsigned long)effectPortCount(p));
        EXPECT_STREQ(d->PortNames[latencyPort(p)], "latency");
        LADSPA_Handle h = d->instantiate(d, 44100);
        ASSERT_NE(h, nullptr);
        d->activate(h);
        const auto out = runPlugin(
            p, input, [&](int port, float* data) { d->connect_port(h, port, data); },
            [&](int n) { d->run(h, n); });
        d->deactivate(h);
        d->cleanup(h);
        EXPECT_EQ(out, reference(*p.layout));
    }
    EXPECT_EQ(descriptorOf(kEffectCount), nullptr);
    dlclose(library);
}

// The controls of kSettings as ffmpeg's lv2 filter takes them.
std::string filterControls() {
    std::string controls;
    for (const Setting& s : kSettings)
        controls += (controls.empty() ? "" : "|") + std::string(kParams[s.control].symbol) + "=" +
                    std::to_string(s.value);
    return controls;
}

// ffmpeg's name of a layout (its 5.1 with side speakers, as WAV's mask has).
std::string ffmpegLayout(const UpmixLayout& layout) {
    return std::string(layout.name) == "5.1" ? "5.1(side)" : layout.name;
}

// A host's output file: the speakers of midsplit --upmix, the latency late,
// exact silence before, the input's length kept.
void expectSpeakersLate(const std::string& path, const UpmixLayout& layout, const std::vector<std::vector<float>>& ref) {
    const AudioData out = readAudioFloats(path);
    const int channels = layout.channels;
    ASSERT_EQ(out.channels, channels);
    ASSERT_EQ(out.frames, kFrames);  // the length kept: the latency's frames are cut from the end
    std::vector<std::vector<float>> late(channels);
    for (int64_t t = kUpmixLatency; t < out.frames; ++t)
        for (int ch = 0; ch < channels; ++ch) late[ch].push_back(float(out.floats[t * channels + ch]));
    for (int ch = 0; ch < channels; ++ch) {
        EXPECT_EQ(late[ch], std::vector<float>(ref[ch].begin(), ref[ch].begin() + (kFrames - kUpmixLatency)))
            << speakerInfo(layout.order[ch]).symbol;
        for (int64_t t = 0; t < kUpmixLatency; ++t)
            ASSERT_EQ(out.floats[t * channels + ch], 0.0) << "silence first, frame " << t << " channel " << ch;
    }
}

TEST_F(UpmixHostTest, FfmpegsLv2FilterWritesTheSpeakersLate) {
    ASSERT_FALSE(ffmpegPath().empty()) << "ffmpeg is not installed: run scripts/setup.sh";
    for (const EffectInfo& p : kUpmixPlugins) {
        SCOPED_TRACE(p.uri);
        const RunResult run = runProgram(ffmpegPath(),
                                         {"-v", "error", "-y", "-i", "in.wav", "-af",
                                          ffmpegLv2Filter(p.uri) + ":c=" + filterControls(), "-c:a", "pcm_f32le", "ff.wav"},
                                         folder.path);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        expectSpeakersLate(folder.file("ff.wav"), *p.layout, reference(*p.layout));
    }
}

// mpv through lavfi, as a listener plays a song to a surround device: the
// filter's layout must be named (ffmpeg's lv2 filter leaves it unknown,
// which mpv's converter refuses and then plays the song without the filter).
TEST_F(UpmixHostTest, MpvPlaysTheSpeakersLate) {
    ASSERT_FALSE(mpvPath().empty()) << "mpv is not installed: run scripts/setup.sh";
    for (const EffectInfo& p : kUpmixPlugins) {
        SCOPED_TRACE(p.uri);
        const std::string layout = ffmpegLayout(*p.layout);
        const RunResult run = runProgram(
            mpvPath(),
            {"--no-config", "--really-quiet", "--ao=pcm", "--ao-pcm-file=mpv.wav", "--audio-format=float",
             "--audio-channels=" + layout,
             "--af=lavfi=[" + ffmpegLv2Filter(p.uri) + ":c=" + filterControls() + ",channelmap=channel_layout=" +
                 layout + "]",
             "in.wav"},
            folder.path);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        expectSpeakersLate(folder.file("mpv.wav"), *p.layout, reference(*p.layout));
    }
}

}  // namespace
