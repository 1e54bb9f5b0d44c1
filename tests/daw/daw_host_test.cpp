// The built VST3 and CLAP binaries in the project's own hosts (vst3_host.cpp,
// clap_host.cpp), held to the LV2 plug-in's instance code run in process
// (the same code the LV2 binary runs): every effect bit for bit, at odd block
// sizes, in place, at the extreme rates, with automated levels; and what a
// plug-in validator checks: the description, parameter round trips, state
// restore, reset, latency and its changes, bypass, presets.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "daw/daw_host.h"
#include "daw/parameters.h"
#include "effects/level_ramp.h"
#include "effects/presets.h"
#include "effects/processor.h"
#include "midsplit_version.h"
#include "ladspa_lv2/instance_fixture.h"
#ifdef MIDSPLIT_COUNT_ALLOCATIONS
#include "support/alloc_counter.h"
#endif

namespace {

enum class Format { Clap, Vst3 };
std::string formatName(Format f) { return f == Format::Clap ? "clap" : "vst3"; }

HostedPlugin open(Format f) { return f == Format::Clap ? openClap(MIDSPLIT_CLAP_FILE) : openVst3(MIDSPLIT_VST3_BUNDLE); }

constexpr int kMaxBlock = 8192;
constexpr int kMix = mixEffectIndex();
const int kRemover = vocalRemoverEffectIndex();

// A change of a control at a frame: an LV2 port (PortCenterLevel ..), or the
// effect selector or bypass (ports -1 and -2; the DAW plug-in's own).
constexpr int kEffectControl = -1;
constexpr int kBypassControl = -2;
struct Change {
    long frame;
    int port;
    float value;
};

std::string controlName(int port) {
    if (port == kEffectControl) return "Effect";
    if (port == kBypassControl) return "Bypass";
    return kPorts[port].name;
}

uint32_t idOf(const HostedPlugin& plugin, const std::string& name) {
    const HostParameter* parameter = findParameter(plugin, name);
    EXPECT_TRUE(parameter) << "no parameter " << name;
    return parameter ? parameter->id : 0;
}

// Block sizes cycled through, each block also ending at the next change.
long nextBlock(const std::vector<int>& sizes, std::size_t& next, long at, long frames,
               const std::vector<Change>& changes) {
    long n = std::min<long>(sizes[next++ % sizes.size()], frames - at);
    for (const Change& c : changes)
        if (c.frame > at && c.frame < at + n) n = c.frame - at;
    return n;
}

FloatStereo runHosted(HostedPlugin& plugin, const FloatStereo& in, const std::vector<int>& sizes,
                      const std::vector<Change>& changes = {}, bool inPlace = false) {
    FloatStereo out = in;
    FloatStereo source = in;
    std::size_t next = 0;
    for (long at = 0; at < in.frames();) {
        for (const Change& c : changes)
            if (c.frame == at) plugin.set(idOf(plugin, controlName(c.port)), c.value);
        const long n = nextBlock(sizes, next, at, in.frames(), changes);
        FloatStereo& from = inPlace ? out : source;
        float* input[2] = {&from.left[at], &from.right[at]};
        float* output[2] = {&out.left[at], &out.right[at]};
        plugin.process(input, output, int(n));
        at += n;
    }
    return out;
}

// The effect's processor (effects/processor.h, what the file tool runs),
// its controls at their defaults unless changed (port changes only): the
// changes at frame 0 before the stream starts, the others at their frame.
// The Mix's control at a control port (by its place: the clean mask's id is not its place).
ParamId controlAt(int port) { return kMixControls.ids[port - PortCount]; }

FloatStereo runReference(int effect, double rate, const FloatStereo& in, const std::vector<Change>& changes = {}) {
    Processor* processor = processorCreate(kEffects[effect]);
    EXPECT_TRUE(processor);
    if (!processor) return {};
    for (const Change& c : changes)
        if (c.frame == 0 && c.port >= PortCount) processorSet(*processor, controlAt(c.port), c.value);
    processorStart(*processor, int(rate));
    FloatStereo out = in;
    std::size_t next = 0;
    for (long at = 0; at < in.frames();) {
        for (const Change& c : changes)
            if (c.frame == at && at > 0 && c.port >= PortCount) processorSet(*processor, controlAt(c.port), c.value);
        const long n = nextBlock({4096}, next, at, in.frames(), changes);
        const float* input[2] = {&in.left[at], &in.right[at]};
        float* output[2] = {&out.left[at], &out.right[at]};
        processorRun(*processor, input, output, n);
        at += n;
    }
    processorDestroy(processor);
    return out;
}

// The latency both formats report for an effect chosen before activation:
// its own.
uint32_t reportedLatency(Format, int effect) { return uint32_t(effectLatency(kEffects[effect])); }

// The reference output as a plug-in reporting `latency` delivers it: an effect
// with less delay of its own comes that much later.
FloatStereo asReported(FloatStereo out, int effect, uint32_t latency) {
    const long extra = long(latency) - effectLatency(kEffects[effect]);
    for (std::vector<float>* channel : {&out.left, &out.right}) {
        channel->insert(channel->begin(), std::size_t(extra), 0.0f);
        channel->resize(channel->size() - std::size_t(extra));
    }
    return out;
}

// Counts of samples that differ, both channels.
long differing(const FloatStereo& a, const FloatStereo& b, long from = 0) {
    long count = 0;
    for (long t = from; t < a.frames(); ++t)
        count += (std::memcmp(&a.left[t], &b.left[t], sizeof(float)) != 0) +
                 (std::memcmp(&a.right[t], &b.right[t], sizeof(float)) != 0);
    return count;
}

class DawHost : public ::testing::TestWithParam<Format> {
protected:
    void SetUp() override {
        plugin = open(GetParam());
        ASSERT_EQ(plugin.error, "");
    }
    // A new plug-in of this format with the effect chosen, active.
    void start(int effect, double rate = 44100.0) {
        plugin.set(idOf(plugin, "Effect"), effect);
        ASSERT_TRUE(plugin.activate(rate, kMaxBlock));
    }
    HostedPlugin plugin;
};

std::string formatOf(const ::testing::TestParamInfo<Format>& info) { return formatName(info.param); }

TEST_P(DawHost, DescribesOneStereoEffectWithTheMixControls) {
    EXPECT_EQ(plugin.name, "Midsplit");
    // One version for every format, a vendor and URL, a category of a
    // spatial/stereo tool.
    EXPECT_EQ(plugin.version, MIDSPLIT_VERSION);
    EXPECT_EQ(plugin.vendor, MIDSPLIT_VENDOR);
    EXPECT_EQ(plugin.url, MIDSPLIT_URL);
    EXPECT_EQ(plugin.category, GetParam() == Format::Vst3 ? "Fx|Spatial|Stereo" : "audio-effect|utility|mixing|stereo");
    if (GetParam() == Format::Vst3) {
        // The bundle's moduleinfo.json names the class the binary has, and the version.
        FILE* file = std::fopen((std::string(MIDSPLIT_VST3_BUNDLE) + "/Contents/Resources/moduleinfo.json").c_str(), "rb");
        ASSERT_NE(file, nullptr);
        std::string json(1 << 16, '\0');
        json.resize(std::fread(&json[0], 1, json.size(), file));
        std::fclose(file);
        EXPECT_NE(json.find("\"CID\": \"" + plugin.classId + "\""), std::string::npos) << plugin.classId;
        EXPECT_NE(json.find("\"Version\": \"" MIDSPLIT_VERSION "\""), std::string::npos);
    }
    EXPECT_EQ(plugin.inputChannels, 2);
    EXPECT_EQ(plugin.outputChannels, 2);
    EXPECT_FALSE(plugin.acceptsMono);
    ASSERT_EQ(plugin.parameters.size(), std::size_t(kDawParameterCount));
    const HostParameter* effect = findParameter(plugin, "Effect");
    ASSERT_TRUE(effect);
    EXPECT_EQ(effect->steps, kStereoEffectCount - 1);
    EXPECT_EQ(effect->defaultValue, kDefaultEffect);
    EXPECT_TRUE(effect->automatable);
    for (int i = 0; i < kStereoEffectCount; ++i) EXPECT_EQ(plugin.text(effect->id, i), kEffects[i].name);
    const HostParameter* bypass = findParameter(plugin, "Bypass");
    ASSERT_TRUE(bypass);
    EXPECT_TRUE(bypass->bypass);
    for (int port = PortCount; port < MixPortCount; ++port) {
        const HostParameter* control = findParameter(plugin, kPorts[port].name);
        ASSERT_TRUE(control) << kPorts[port].name;
        const ControlRange& range = kPorts[port].range;
        EXPECT_NEAR(control->minimum, range.minimum, 1e-3);
        EXPECT_NEAR(control->maximum, range.maximum, 1e-3);
        EXPECT_NEAR(control->defaultValue, range.defaultValue, 1e-3);
        EXPECT_TRUE(control->automatable);
        EXPECT_EQ(control->steps, range.toggled ? 1 : 0);
    }
    // Presets: VST3 programs, CLAP's preset provider, the same list.
    ASSERT_EQ(plugin.presets.size(), std::size_t(1 + kMixPresetCount));
    EXPECT_EQ(plugin.presets[0], "Default");
    for (int i = 0; i < kMixPresetCount; ++i) EXPECT_EQ(plugin.presets[1 + i], kMixPresets[i].label);
    // Value text with units, as hosts show it.
    EXPECT_EQ(plugin.text(idOf(plugin, "Bass cutoff"), 200.0), "200 Hz");
    EXPECT_EQ(plugin.text(idOf(plugin, "Center level"), -6.0), "-6.0 dB");
    EXPECT_EQ(plugin.text(idOf(plugin, "Center level"), kLevelFloorDb), "-inf dB");
    EXPECT_EQ(plugin.text(idOf(plugin, "Bass to sides"), 1.0), "On");
    EXPECT_EQ(plugin.text(idOf(plugin, "Bypass"), 0.0), "Off");
}

// A frame's processing: what hands the values set over to the plug-in.
void processFrame(HostedPlugin& plugin) {
    float left = 0.0f, right = 0.0f;
    float* channels[2] = {&left, &right};
    plugin.process(channels, channels, 1);
}

TEST_P(DawHost, ParametersRoundTripAtTheirEndsAndBetween) {
    ASSERT_TRUE(plugin.activate(44100.0, kMaxBlock));
    for (const HostParameter& p : plugin.parameters) {
        const double middle = p.steps ? p.minimum + std::round((p.maximum - p.minimum) / 2) : (p.minimum + p.maximum) / 2;
        for (double value : {p.minimum, p.maximum, middle, p.defaultValue}) {
            plugin.set(p.id, value);
            processFrame(plugin);
            EXPECT_NEAR(plugin.get(p.id), value, 1e-4 * std::max(1.0, std::fabs(value))) << p.name;
        }
    }
}

// Every effect, in blocks of 1, 7 and the largest (and a mixture), the
// extraction effects over three windows after their delay.
struct BlockCase {
    const char* name;
    std::vector<int> sizes;
    bool inPlace;
};
const BlockCase kBlockCases[] = {
    {"single_frames", {1}, false}, {"sevens", {7}, false}, {"largest", {kMaxBlock}, false},
    {"mixed_in_place", {1, 7, 8192, 1000, 64}, true},
};

TEST_P(DawHost, EveryEffectIsTheLv2PluginsOutputBitForBit) {
    const FloatStereo in = randomMix(40000, 11);
    for (int effect = 0; effect < kStereoEffectCount; ++effect) {
        const uint32_t latency = reportedLatency(GetParam(), effect);
        const FloatStereo expected = asReported(runReference(effect, 44100.0, in), effect, latency);
        for (const BlockCase& blocks : kBlockCases) {
            HostedPlugin fresh = open(GetParam());
            ASSERT_EQ(fresh.error, "");
            fresh.set(idOf(fresh, "Effect"), effect);
            ASSERT_TRUE(fresh.activate(44100.0, kMaxBlock));
            const FloatStereo out = runHosted(fresh, in, blocks.sizes, {}, blocks.inPlace);
            EXPECT_EQ(fresh.latency(), latency);
            EXPECT_EQ(differing(out, expected), 0) << kEffects[effect].label << ", " << blocks.name;
        }
    }
}

// The Mix effect's controls set and automated, at the lowest and highest
// rates (the cutoff's bin follows the rate), the mask's among them: the LV2
// instance given the same control values at the same frames.
struct ControlCase {
    const char* name;
    double rate;
    std::vector<Change> changes;
};
const ControlCase kControlCases[] = {
    {"levels_automated", 44100.0,
     {{0, PortCenterLevel, -6.0f}, {0, PortSidesLevel, 3.0f}, {12000, PortCenterLevel, -60.0f},
      {12001, PortSidesLevel, 12.0f}, {20000, PortCenterLevel, 6.0f}}},
    {"bass_at_22050", 22050.0, {{0, PortBassToSides, 1.0f}, {0, PortBassCutoff, 300.0f}, {15000, PortBassCutoff, 80.0f}}},
    {"bass_at_192000", 192000.0, {{0, PortBassToSides, 1.0f}, {0, PortBassCutoff, 1000.0f}, {17000, PortBassToSides, 0.0f}}},
    {"mask_moved", 48000.0,
     {{0, portOf(ParamPosition), 0.4f}, {0, portOf(ParamWidth), 0.6f}, {0, portOf(ParamBandLow), 150.0f},
      {0, portOf(ParamBandHigh), 7000.0f}, {14000, portOf(ParamPosition), -0.5f}, {20000, portOf(ParamWidth), 1.5f}}},
};

TEST_P(DawHost, MixControlsFollowTheLv2PluginsRampsAndSettings) {
    const FloatStereo in = randomMix(36000, 12);
    for (const ControlCase& c : kControlCases) {
        HostedPlugin fresh = open(GetParam());
        ASSERT_EQ(fresh.error, "");
        fresh.set(idOf(fresh, "Effect"), kMix);
        ASSERT_TRUE(fresh.activate(c.rate, kMaxBlock));
        const FloatStereo out = runHosted(fresh, in, {512, 7}, c.changes);
        EXPECT_EQ(differing(out, runReference(kMix, c.rate, in, c.changes)), 0) << c.name;
    }
}

// A new effect while active restarts the stream at once, but its latency
// waits for the host's restart: the vocal remover after the Mix runs 8192
// frames late (as reported) and asks for a restart; after it, its own 0.
TEST_P(DawHost, AChangeOfEffectWaitsForTheRestartToChangeTheLatency) {
    start(kMix);
    EXPECT_EQ(plugin.latency(), uint32_t(kExtractionLatency));
    const FloatStereo first = randomMix(10000, 13), second = randomMix(30000, 14);
    runHosted(plugin, first, {1024});
    EXPECT_EQ(plugin.latencyNotices(), 0) << "a fresh instance asked for a restart";
    const FloatStereo removed = runHosted(plugin, second, {1024}, {{0, kEffectControl, float(kRemover)}});
    EXPECT_EQ(plugin.latency(), uint32_t(kExtractionLatency));
    EXPECT_GT(plugin.latencyNotices(), 0);
    EXPECT_EQ(differing(removed, asReported(runReference(kRemover, 44100.0, second), kRemover, kExtractionLatency)), 0);
    // The host restarts it: now its own latency and no delay.
    plugin.deactivate();
    EXPECT_EQ(plugin.latency(), 0u);
    ASSERT_TRUE(plugin.activate(44100.0, kMaxBlock));
    EXPECT_EQ(plugin.latency(), 0u);
    EXPECT_EQ(differing(runHosted(plugin, second, {1024}), runReference(kRemover, 44100.0, second)), 0);
    // And back: the Mix cannot be early, it asks again and reports 8192 after the restart.
    const int notices = plugin.latencyNotices();
    runHosted(plugin, first, {1024}, {{0, kEffectControl, float(kMix)}});
    EXPECT_EQ(plugin.latency(), 0u);
    EXPECT_GT(plugin.latencyNotices(), notices);
    plugin.deactivate();
    ASSERT_TRUE(plugin.activate(44100.0, kMaxBlock));
    EXPECT_EQ(plugin.latency(), uint32_t(kExtractionLatency));
    EXPECT_EQ(differing(runHosted(plugin, second, {1024}), runReference(kMix, 44100.0, second)), 0);
}

TEST_P(DawHost, ReactivationIsAFreshStream) {
    start(kMix);
    const FloatStereo first = randomMix(20000, 15), second = randomMix(30000, 16);
    runHosted(plugin, first, {999});
    plugin.deactivate();
    ASSERT_TRUE(plugin.activate(48000.0, kMaxBlock));
    EXPECT_EQ(differing(runHosted(plugin, second, {999}), runReference(kMix, 48000.0, second)), 0);
}

// Bypass keeps the timing: the dry input as late as the effect's output,
// faded in and out over the level ramp, the effect still running behind it.
TEST_P(DawHost, BypassFadesToTheEquallyDelayedInputAndBack) {
    const FloatStereo in = randomMix(60000, 17);
    for (int effect : {kDefaultEffect, kRemover}) {
        HostedPlugin fresh = open(GetParam());
        ASSERT_EQ(fresh.error, "");
        fresh.set(idOf(fresh, "Effect"), effect);
        ASSERT_TRUE(fresh.activate(44100.0, kMaxBlock));
        const long on = 20000, off = 40000, ramp = levelRampFrames(44100);
        const FloatStereo out = runHosted(fresh, in, {256}, {{on, kBypassControl, 1.0f}, {off, kBypassControl, 0.0f}});
        const long delay = reportedLatency(GetParam(), effect);
        const FloatStereo wet = asReported(runReference(effect, 44100.0, in), effect, uint32_t(delay));
        long dryMismatch = 0, wetMismatch = 0;
        double worstFade = 0.0;
        for (long t = 0; t < in.frames(); ++t) {
            const float dryL = t >= delay ? in.left[t - delay] : 0.0f;
            if (t >= on + ramp && t < off) dryMismatch += out.left[t] != dryL;
            if (t < on || t >= off + ramp) wetMismatch += out.left[t] != wet.left[t];
            if (t >= on && t < on + ramp)  // between the two ends
                worstFade = std::max(worstFade, double(std::fabs(out.left[t]) - std::max(std::fabs(dryL), std::fabs(wet.left[t]))));
        }
        EXPECT_EQ(dryMismatch, 0) << kEffects[effect].label;
        EXPECT_EQ(wetMismatch, 0) << kEffects[effect].label;
        EXPECT_LE(worstFade, 1e-6) << kEffects[effect].label;
    }
}

TEST_P(DawHost, StateRestoresEveryParameterAndTheOutput) {
    const std::vector<Change> settings = {{0, kEffectControl, float(kMix)}, {0, PortCenterLevel, -12.5f},
                                          {0, PortSidesLevel, 4.0f},       {0, PortBassToSides, 1.0f},
                                          {0, PortBassCutoff, 310.0f}};
    ASSERT_TRUE(plugin.activate(44100.0, kMaxBlock));
    for (const Change& c : settings) plugin.set(idOf(plugin, controlName(c.port)), c.value);
    processFrame(plugin);
    const std::vector<uint8_t> state = plugin.save();
    ASSERT_FALSE(state.empty());
    HostedPlugin restored = open(GetParam());
    ASSERT_EQ(restored.error, "");
    ASSERT_TRUE(restored.load(state));
    for (const HostParameter& p : plugin.parameters) EXPECT_NEAR(restored.get(p.id), plugin.get(p.id), 1e-4) << p.name;
    const FloatStereo in = randomMix(30000, 18);
    ASSERT_TRUE(restored.activate(44100.0, kMaxBlock));
    EXPECT_EQ(differing(runHosted(restored, in, {4096}), runReference(kMix, 44100.0, in, settings)), 0);

    // A saved vocal remover reports its latency as soon as it is loaded.
    plugin.set(idOf(plugin, "Effect"), kRemover);
    processFrame(plugin);
    HostedPlugin remover = open(GetParam());
    ASSERT_TRUE(remover.load(plugin.save()));
    EXPECT_EQ(remover.latency(), reportedLatency(GetParam(), kRemover));
    ASSERT_TRUE(remover.activate(44100.0, kMaxBlock));
    EXPECT_EQ(remover.latency(), reportedLatency(GetParam(), kRemover));
}

// Effect values that name no effect, from automation, from a host before
// activation and from a saved project: the selector holds to an existing
// effect (NaN the default, anything past an end that end's effect), which
// runs as if chosen. A value is sent unchecked (setRaw: VST3 takes it as the
// normalized value, so cases stay outside 0 .. 1 where both formats agree).
struct SelectorCase {
    const char* name;
    double value;
    const char* text;  // as a saved project holds it
    int effect;
};
const SelectorCase kSelectorCases[] = {
    {"nan", std::nan(""), "nan", kDefaultEffect},
    {"plus_inf", INFINITY, "inf", kStereoEffectCount - 1},
    {"minus_inf", -INFINITY, "-inf", 0},
    {"two_to_31", 2147483648.0, "2147483648", kStereoEffectCount - 1},
    {"int_max", 2147483647.0, "2147483647", kStereoEffectCount - 1},
    {"huge", 1e30, "1e30", kStereoEffectCount - 1},
    {"int_min", -2147483648.0, "-2147483648", 0},
    {"past_the_last", kStereoEffectCount + 0.4, "99", kStereoEffectCount - 1},
    {"minus_one", -1.0, "-1", 0},
};

// The saved state with one parameter's stored value replaced: both formats
// store a parameter as its symbol, a separator byte and the value's text.
std::vector<uint8_t> withStoredValue(std::vector<uint8_t> state, const std::string& symbol, const std::string& text) {
    for (size_t at = 0; at + symbol.size() + 1 < state.size(); ++at) {
        if (std::memcmp(&state[at], symbol.data(), symbol.size()) != 0) continue;
        if (at > 0 && std::isalnum(state[at - 1])) continue;
        const uint8_t separator = state[at + symbol.size()];
        if (std::isalnum(separator) || separator == '_') continue;
        const size_t from = at + symbol.size() + 1;
        size_t to = from;
        while (to < state.size() && state[to] != separator) ++to;
        state.erase(state.begin() + long(from), state.begin() + long(to));
        state.insert(state.begin() + long(from), text.begin(), text.end());
        return state;
    }
    ADD_FAILURE() << "no stored " << symbol;
    return state;
}

TEST_P(DawHost, AnEffectValueOfNoEffectSelectsAnExistingOne) {
    const FloatStereo in = randomMix(kExtractionLatency + 3000, 22);
    std::vector<FloatStereo> expected(kStereoEffectCount);
    for (int effect = 0; effect < kStereoEffectCount; ++effect) {
        HostedPlugin chosen = open(GetParam());
        ASSERT_EQ(chosen.error, "");
        chosen.set(idOf(chosen, "Effect"), effect);
        ASSERT_TRUE(chosen.activate(44100.0, kMaxBlock));
        expected[size_t(effect)] = runHosted(chosen, in, {1000});
    }
    const uint32_t effectId = idOf(plugin, "Effect");
    const std::vector<uint8_t> saved = plugin.save();
    for (const SelectorCase& c : kSelectorCases) {
        for (const char* path : {"automated", "before_activation", "saved"}) {
            HostedPlugin fresh = open(GetParam());
            ASSERT_EQ(fresh.error, "");
            bool taken = true;
            if (std::string(path) == "automated") {
                ASSERT_TRUE(fresh.activate(44100.0, kMaxBlock));
                fresh.setRaw(effectId, c.value);
            } else if (std::string(path) == "before_activation") {
                fresh.setRaw(effectId, c.value);
                ASSERT_TRUE(fresh.activate(44100.0, kMaxBlock));
            } else {
                taken = fresh.load(withStoredValue(saved, "effect", c.text));
                ASSERT_TRUE(fresh.activate(44100.0, kMaxBlock));
            }
            // A state holds numbers only: one with a value that is none is refused
            // whole (the instance keeps the default effect).
            const FloatStereo out = runHosted(fresh, in, {1000});
            if (std::string(path) == "saved") EXPECT_EQ(taken, std::isfinite(c.value)) << c.name;
            const int effect = taken ? c.effect : kDefaultEffect;
            EXPECT_EQ(fresh.get(effectId), effect) << c.name << ", " << path;
            EXPECT_EQ(fresh.latency(), reportedLatency(GetParam(), effect)) << c.name << ", " << path;
            EXPECT_EQ(differing(out, expected[size_t(effect)]), 0) << c.name << ", " << path;
        }
    }
}

TEST_P(DawHost, PresetsSelectTheMixEffectAtTheLv2PresetsLevels) {
    ASSERT_FALSE(plugin.presets.empty());
    ASSERT_TRUE(plugin.activate(44100.0, kMaxBlock));
    const FloatStereo in = randomMix(20000, 19);
    for (int i = 0; i < kMixPresetCount; ++i) {
        plugin.loadPreset(1 + i);
        const MixPreset& preset = kMixPresets[i];
        const FloatStereo out = runHosted(plugin, in, {2048});
        EXPECT_EQ(plugin.get(idOf(plugin, "Effect")), kMix) << preset.label;
        EXPECT_NEAR(plugin.get(idOf(plugin, kPorts[PortCenterLevel].name)), preset.centerDb, 1e-3) << preset.label;
        EXPECT_NEAR(plugin.get(idOf(plugin, kPorts[PortSidesLevel].name)), preset.sidesDb, 1e-3) << preset.label;
        // Every preset sets the mask too: one that takes the whole band
        // sounds the same after one with a band of its own.
        const float mask[] = {preset.mask.position, preset.mask.width, preset.mask.bandLowHz, preset.mask.bandHighHz};
        const ParamId maskIds[] = {ParamPosition, ParamWidth, ParamBandLow, ParamBandHigh};
        for (int m = 0; m < 4; ++m)
            EXPECT_NEAR(plugin.get(idOf(plugin, kPorts[PortCount + maskIds[m]].name)), mask[m], 1e-2) << preset.label;
        EXPECT_EQ(plugin.get(idOf(plugin, kParams[ParamMask].name)), kMaskClean) << preset.label;
        // The first preset switches from the default effect (a new stream);
        // the others keep the stream and ramp to their levels.
        if (i == 0) {
            const std::vector<Change> levels = {{0, PortCenterLevel, preset.centerDb},
                                                {0, PortSidesLevel, preset.sidesDb},
                                                {0, portOf(ParamWidth), preset.mask.width},
                                                {0, portOf(ParamMask), float(kMaskClean)}};
            EXPECT_EQ(differing(out, runReference(kMix, 44100.0, in, levels)), 0) << preset.label;
        }
    }
    plugin.loadPreset(1);  // Karaoke after Dialogue's band: the whole band again
    EXPECT_NEAR(plugin.get(idOf(plugin, kPorts[PortCount + ParamBandLow].name)), 0.0, 1e-2);
    EXPECT_NEAR(plugin.get(idOf(plugin, kPorts[PortCount + ParamBandHigh].name)), kBandMaxHz, 1e-2);
    plugin.loadPreset(0);
    runHosted(plugin, in, {64});
    for (const HostParameter& p : plugin.parameters) EXPECT_NEAR(plugin.get(p.id), p.defaultValue, 1e-4) << p.name;
}

// Automation as hosts play it: points at frames inside 512-frame blocks,
// each taking effect at its frame (a level's glide starts there, a new
// effect's stream starts there), the same in both formats.
FloatStereo runAutomated(HostedPlugin& plugin, const FloatStereo& in, const std::vector<Change>& changes, int block) {
    FloatStereo out = in;
    for (long at = 0; at < in.frames(); at += block) {
        const long n = std::min<long>(block, in.frames() - at);
        for (const Change& c : changes)
            if (c.frame >= at && c.frame < at + n) plugin.setAt(idOf(plugin, controlName(c.port)), c.value, int(c.frame - at));
        float* channels[2] = {&out.left[at], &out.right[at]};
        plugin.process(channels, channels, int(n));
    }
    return out;
}

// Values sent in a call that runs no audio (no buffers: a flush; or no
// frames) are taken there and act from the next block's first frame.
TEST_P(DawHost, ValuesInACallWithoutAudioActFromTheNextFrame) {
    const FloatStereo in = randomMix((6000 + effectLatency(kEffects[kMix])) / 500 * 500, 29);  // heard past the latency
    const FloatStereo expected = runReference(kMix, 44100.0, in, {{3000, PortCenterLevel, -6.0f}});
    for (const bool buffers : {false, true}) {
        HostedPlugin plugin = open(GetParam());
        ASSERT_EQ(plugin.error, "");
        plugin.set(idOf(plugin, "Effect"), kMix);
        ASSERT_TRUE(plugin.activate(44100.0, kMaxBlock));
        FloatStereo out = in;
        for (long at = 0; at < in.frames(); at += 500) {
            float* channels[2] = {&out.left[at], &out.right[at]};
            if (at == 3000) {
                plugin.setAt(idOf(plugin, controlName(PortCenterLevel)), -6.0, 0);
                plugin.process(buffers ? channels : nullptr, buffers ? channels : nullptr, buffers ? 0 : 500);
            }
            plugin.process(channels, channels, 500);
        }
        EXPECT_EQ(differing(out, expected), 0) << (buffers ? "no frames" : "no buffers");
        EXPECT_GT(differing(out, runReference(kMix, 44100.0, in)), 0) << "the change is heard";
    }
}

TEST(DawAutomation, PointsActAtTheirFrameInBothFormats) {
    const FloatStereo in = randomMix(40000, 23);
    // Values whose normalized form is exact, so that VST3 delivers them unrounded.
    const std::vector<Change> levels = {{10007, PortCenterLevel, -6.0f}, {10007, PortSidesLevel, 3.0f},
                                        {20001, PortCenterLevel, -60.0f}, {20300, PortCount + ParamPosition, -0.5f},
                                        {31111, PortSidesLevel, -24.0f}};
    const FloatStereo expected = runReference(kMix, 44100.0, in, levels);
    std::vector<FloatStereo> outs;
    for (Format f : {Format::Clap, Format::Vst3}) {
        HostedPlugin plugin = open(f);
        ASSERT_EQ(plugin.error, "");
        plugin.set(idOf(plugin, "Effect"), kMix);
        ASSERT_TRUE(plugin.activate(44100.0, kMaxBlock));
        outs.push_back(runAutomated(plugin, in, levels, 512));
        EXPECT_EQ(differing(outs.back(), expected), 0) << formatName(f);
    }
    EXPECT_EQ(differing(outs[0], outs[1]), 0);

    // A new effect at frame 15000 (inside a block): the Mix's output before
    // it, a new stream of the Center from it.
    const long at = 15000;
    const FloatStereo mix = runReference(kMix, 44100.0, in);
    FloatStereo tail = in;
    for (std::vector<float>* channel : {&tail.left, &tail.right}) channel->erase(channel->begin(), channel->begin() + at);
    const FloatStereo center = runReference(1, 44100.0, tail);
    for (Format f : {Format::Clap, Format::Vst3}) {
        HostedPlugin plugin = open(f);
        plugin.set(idOf(plugin, "Effect"), kMix);
        ASSERT_TRUE(plugin.activate(44100.0, kMaxBlock));
        const FloatStereo out = runAutomated(plugin, in, {{at, kEffectControl, 1.0f}}, 512);
        long wrong = 0;
        for (long t = 0; t < in.frames(); ++t) {
            const float expect = t < at ? mix.left[t] : center.left[t - at];
            wrong += std::memcmp(&out.left[t], &expect, sizeof expect) != 0;
        }
        EXPECT_EQ(wrong, 0) << formatName(f);
    }
}

// A new effect with another latency while playing: a host that restarts the
// plug-in when asked and one that defers the restart hear the same, once
// each is aligned by the latency it was told.
TEST_P(DawHost, HostsThatHonourOrDeferTheRestartHearTheSame) {
    const FloatStereo in = randomMix(512 * 117, 24);
    const long at = 10240;  // the switch, at a block's start
    std::vector<FloatStereo> heard;
    for (bool honour : {true, false}) {
        HostedPlugin p = open(GetParam());
        ASSERT_EQ(p.error, "");
        p.set(idOf(p, "Effect"), kMix);
        ASSERT_TRUE(p.activate(44100.0, kMaxBlock));
        FloatStereo out = in;
        uint32_t latency = p.latency();
        FloatStereo aligned = in;
        std::fill(aligned.left.begin(), aligned.left.end(), 0.0f);
        std::fill(aligned.right.begin(), aligned.right.end(), 0.0f);
        for (long t = 0; t < in.frames(); t += 512) {
            if (t == at) p.set(idOf(p, "Effect"), kRemover);
            if (honour && p.latencyNotices() > 0 && p.latency() != uint32_t(effectLatency(kEffects[kRemover]))) {
                p.deactivate();
                ASSERT_TRUE(p.activate(44100.0, kMaxBlock));
            }
            latency = p.latency();
            float* channels[2] = {&out.left[t], &out.right[t]};
            p.process(channels, channels, 512);
            for (long k = t; k < t + 512; ++k)
                if (k - long(latency) >= 0) aligned.left[k - long(latency)] = out.left[k];
        }
        EXPECT_GT(p.latencyNotices(), 0);
        EXPECT_EQ(latency, honour ? 0u : uint32_t(kExtractionLatency));
        heard.push_back(aligned);
    }
    // After the switch (and the deferring host's delay line filling).
    long wrong = 0;
    for (long t = at + kExtractionLatency; t < in.frames() - kExtractionLatency; ++t)
        wrong += heard[0].left[t] != heard[1].left[t];
    EXPECT_EQ(wrong, 0);
}

// Values set before any audio are what a state saved then holds.
TEST_P(DawHost, StateSavedBeforeAnyAudioHoldsWhatWasSet) {
    const std::vector<std::pair<std::string, double>> settings = {
        {"Effect", kMix},       {"Center level", -12.5}, {"Sides level", 4.0}, {"Bass to sides", 1.0},
        {"Bass cutoff", 310.0}, {"Position", 0.25},      {"Width", 0.5},       {"Band low", 150.0},
        {"Band high", 7000.0}};
    for (const auto& [name, value] : settings) plugin.set(idOf(plugin, name), value);
    HostedPlugin restored = open(GetParam());
    ASSERT_TRUE(restored.load(plugin.save()));
    for (const auto& [name, value] : settings) EXPECT_NEAR(restored.get(idOf(restored, name)), value, 1e-4) << name;
}

// States that are not whole states of this plug-in are refused and leave
// the instance as it was; numbers past a range are held to it.
TEST_P(DawHost, StatesThatDoNotParseAreRefusedWhole) {
    plugin.set(idOf(plugin, "Effect"), kMix);
    plugin.set(idOf(plugin, "Center level"), -20.0);
    const std::vector<uint8_t> good = plugin.save();
    ASSERT_FALSE(good.empty());
    auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + long(n)); };
    const std::string garbage = "not a state at all";
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> bad = {
        {"empty", {}},
        {"garbage", std::vector<uint8_t>(garbage.begin(), garbage.end())},
        {"one_byte", cut(1)},
        {"cut_in_the_middle", cut(good.size() / 2)},
        {"cut_before_the_terminator", cut(good.size() - 2)},
        {"level_nan", withStoredValue(good, "sides_level", "nan")},
        {"level_inf", withStoredValue(good, "sides_level", "inf")},
        {"level_too_big", withStoredValue(good, "sides_level", "1e999")},
        {"level_not_a_number", withStoredValue(good, "sides_level", "loud")},
        {"level_trailing_text", withStoredValue(good, "sides_level", "3dB")},
    };
    for (const auto& [name, state] : bad) {
        HostedPlugin target = open(GetParam());
        target.set(idOf(target, "Sides level"), 5.0);
        EXPECT_FALSE(target.load(state)) << name;
        EXPECT_EQ(target.get(idOf(target, "Sides level")), 5.0) << name;
        EXPECT_EQ(target.get(idOf(target, "Center level")), 0.0) << name;
        EXPECT_EQ(target.get(idOf(target, "Effect")), kDefaultEffect) << name;
    }
    HostedPlugin held = open(GetParam());
    ASSERT_TRUE(held.load(withStoredValue(withStoredValue(good, "sides_level", "1000"), "band_low", "-5")));
    EXPECT_EQ(held.get(idOf(held, "Sides level")), kLevelMaxDb);
    EXPECT_EQ(held.get(idOf(held, "Band low")), 0.0);
    EXPECT_EQ(held.get(idOf(held, "Center level")), -20.0);
}

// Values from a host past a parameter's rules are held by them before they
// are stored or reported (sent unchecked: VST3 as normalized values).
TEST_P(DawHost, ValuesOutsideTheRulesAreHeldToThem) {
    struct HeldCase {
        const char* name;
        double value;
        double held;
    };
    const double nan = std::nan("");
    const std::vector<std::pair<std::string, HeldCase>> cases = {
        {"Center level", {"inf", INFINITY, kLevelMaxDb}},  {"Center level", {"nan", nan, 0.0}},
        {"Center level", {"-1e9", -1e9, kLevelFloorDb}},   {"Bass to sides", {"2", 2.0, 1.0}},
        {"Band high", {"1e30", 1e30, kBandMaxHz}},         {"Bypass", {"nan", nan, 0.0}},
        {"Width", {"-inf", -INFINITY, kMinWidth}},
    };
    ASSERT_TRUE(plugin.activate(44100.0, kMaxBlock));
    for (const auto& [parameter, c] : cases) {
        plugin.setRaw(idOf(plugin, parameter), c.value);
        processFrame(plugin);
        EXPECT_NEAR(plugin.get(idOf(plugin, parameter)), c.held, 1e-4) << parameter << " " << c.name;
    }
}

#ifdef MIDSPLIT_COUNT_ALLOCATIONS
// The plug-in's operator new resolves to this program's counting one.
TEST_P(DawHost, ProcessingAllocatesNothing) {
    const long before = g_allocationCount;
    HostedPlugin counted = open(GetParam());
    ASSERT_GT(g_allocationCount - before, 0) << "the plug-in's allocations are not seen";
    counted.set(idOf(counted, "Effect"), kMix);
    ASSERT_TRUE(counted.activate(44100.0, kMaxBlock));
    const FloatStereo in = randomMix(40000, 20);
    FloatStereo out = in;
    float* input[2] = {const_cast<float*>(in.left.data()), const_cast<float*>(in.right.data())};
    float* output[2] = {out.left.data(), out.right.data()};
    counted.process(input, output, kMaxBlock);  // the host's own first-call work
    const long start = g_allocationCount;
    for (int block = 0; block < 4; ++block) counted.process(input, output, kMaxBlock);
    EXPECT_EQ(g_allocationCount - start, 0);
    // A change of effect, and of the levels, while processing: the instance is reused.
    const long switching = g_allocationCount;
    for (int effect = 0; effect < kStereoEffectCount; ++effect) {
        counted.set(idOf(counted, "Effect"), effect);
        counted.set(idOf(counted, kPorts[PortCenterLevel].name), -3.0 * effect);
        counted.process(input, output, 4096);
    }
    EXPECT_EQ(g_allocationCount - switching, 0);
}
#endif

#ifdef MIDSPLIT_COUNT_ALLOCATIONS
// An allocation that fails while a host creates and starts the plug-in, each
// in turn: the creation or the activation is refused (or the host's own
// allocation throws), never a crash; past the last one all succeeds.
TEST_P(DawHost, EveryAllocationFailureOnCreationIsRefused) {
    float left = 0.0f, right = 0.0f;
    float* channels[2] = {&left, &right};
    for (long index = 0; index < 5000; ++index) {
        bool started = false;
        failAllocationAt(index);
        try {
            HostedPlugin p = open(GetParam());
            if (p.error.empty() && p.activate(44100.0, kMaxBlock)) {
                p.process(channels, channels, 1);
                started = true;
            }
        } catch (const std::bad_alloc&) {  // the test host's own allocation
        }
        if (!disarmAllocationFailure()) {
            EXPECT_TRUE(started);
            EXPECT_GT(index, 10) << "the plug-in's allocations are not seen";
            std::printf("%ld allocations to create and start it\n", index);
            return;
        }
    }
    FAIL() << "more than 5000 allocations to create and start the plug-in";
}
#endif

// Every target gives the same bits: the native x86-64 run records every
// effect's output of both binaries, the runs under qemu and wine hold their
// own to that record.
TEST(DawCrossBuild, EveryTargetGivesTheNativeBits) {
    const char* path = std::getenv("MIDSPLIT_DAW_REFERENCE");
    if (!path) GTEST_SKIP() << "MIDSPLIT_DAW_REFERENCE not set";
    const FloatStereo in = randomMix(40000, 21);
    std::vector<float> output;
    for (Format format : {Format::Clap, Format::Vst3}) {
        for (int effect = 0; effect < kStereoEffectCount; ++effect) {
            HostedPlugin plugin = open(format);
            ASSERT_EQ(plugin.error, "");
            plugin.set(idOf(plugin, "Effect"), effect);
            ASSERT_TRUE(plugin.activate(44100.0, kMaxBlock));
            const FloatStereo out = runHosted(plugin, in, {1000});
            output.insert(output.end(), out.left.begin(), out.left.end());
            output.insert(output.end(), out.right.begin(), out.right.end());
        }
    }
#if defined(__x86_64__) && !defined(_WIN32)
    FILE* file = std::fopen(path, "wb");
    ASSERT_NE(file, nullptr) << path;
    ASSERT_EQ(std::fwrite(output.data(), sizeof(float), output.size(), file), output.size());
    std::fclose(file);
#else
    FILE* file = std::fopen(path, "rb");
    if (!file) GTEST_SKIP() << "no native output at " << path << " (run the native tests first)";
    std::vector<float> native(output.size() + 1);
    const size_t read = std::fread(native.data(), sizeof(float), native.size(), file);
    std::fclose(file);
    ASSERT_EQ(read, output.size());
    EXPECT_EQ(std::memcmp(native.data(), output.data(), sizeof(float) * output.size()), 0);
#endif
}

INSTANTIATE_TEST_SUITE_P(Formats, DawHost, ::testing::Values(Format::Clap, Format::Vst3), formatOf);

}  // namespace
