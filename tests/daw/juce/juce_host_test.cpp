// The plug-ins in a host built on JUCE 7's juce_audio_processors (Debian's
// juce-modules-source), the hosting code many DAWs and Python hosts use: the
// VST3 bundle and the LV2 bundle, loaded and driven as JUCE drives them
// (parameters through AudioProcessorParameter, state through
// get/setStateInformation, programs, latency, processBlock), the audio held
// to the effect's processor bit for bit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "juce_config.h"
#include <juce_audio_processors/juce_audio_processors.h>

#include "effects/effect_table.h"
#include "effects/presets.h"
#include "effects/processor.h"

namespace {

// Shared by the plug-in's preparation and the reference processor, so both sides of a comparison
// run at the same rate.
constexpr double kRate = 44100.0;
constexpr int kBlock = 512;

// Declared first in each test, so it is destroyed last: JUCE must stay initialised until the
// formats and plug-in instances made after it are gone.
struct Juce {
    juce::ScopedJuceInitialiser_GUI init;  // the message thread is this one
};

// Scans what for plug-in descriptions and instantiates the first one. For VST3 what is a bundle
// path, for LV2 a plug-in URI. Returns null with error filled in when the scan finds nothing;
// otherwise the result and error are whatever JUCE's own creation gives.
std::unique_ptr<juce::AudioPluginInstance> load(juce::AudioPluginFormat& format, const juce::String& what,
                                                juce::String& error) {
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, what);
    if (found.isEmpty()) {
        error = "no plug-in in " + what;
        return nullptr;
    }
    return format.createInstanceFromDescription(*found[0], kRate, kBlock, error);
}

// Finds a parameter by its exact displayed name, asking for up to 100 characters, and returns null
// if none matches. The plug-in owns the result, so it must not outlive the instance.
juce::AudioProcessorParameter* parameter(juce::AudioPluginInstance& p, const juce::String& name) {
    for (auto* q : p.getParameters())
        if (q->getName(100) == name) return q;
    return nullptr;
}

// Stereo in and out is declared before prepareToPlay, so the plug-in is prepared for the layout
// that run feeds it. The tests read the latency after this call.
void prepare(juce::AudioPluginInstance& p) {
    p.setPlayConfigDetails(2, 2, kRate, kBlock);
    p.prepareToPlay(kRate, kBlock);
}

// frames of random stereo through the plug-in in kBlock blocks.
std::vector<float> run(juce::AudioPluginInstance& p, const std::vector<float>& left, const std::vector<float>& right) {
    // The plug-in works in place: each block's input is copied into buffer and processBlock
    // overwrites it with output. The right channel must be at least as long as the left, whose
    // length sets the loop.
    std::vector<float> out;
    juce::AudioBuffer<float> buffer(2, kBlock);
    juce::MidiBuffer midi;
    // Whole blocks only: 10240 samples make 20 blocks, and a shorter tail would be dropped, which
    // is why reference rounds its length the same way.
    for (size_t at = 0; at + kBlock <= left.size(); at += kBlock) {
        buffer.copyFrom(0, 0, left.data() + at, kBlock);
        buffer.copyFrom(1, 0, right.data() + at, kBlock);
        p.processBlock(buffer, midi);
        // The left output alone is kept, to match what reference returns.
        out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + kBlock);
    }
    return out;
}

// Runs a fresh effect processor over the same input in a single call and returns its left channel.
// As the plug-in gets the same audio in blocks of 512, equality also shows that cutting the stream
// into blocks changes nothing.
std::vector<float> reference(int effect, const std::vector<float>& left, const std::vector<float>& right) {
    Processor* processor = processorCreate(kEffects[effect]);
    processorStart(*processor, int(kRate));
    std::vector<float> outLeft(left.size()), outRight(left.size());
    const float* in[2] = {left.data(), right.data()};
    float* out[2] = {outLeft.data(), outRight.data()};
    // Integer division first, so the length falls to a multiple of kBlock: 1000 samples would give
    // 1000 / 512 * 512 = 512.
    processorRun(*processor, in, out, int64_t(left.size() / kBlock * kBlock));
    processorDestroy(processor);
    outLeft.resize(left.size() / kBlock * kBlock);
    return outLeft;
}

// Repeatable noise from -0.5 up to just below 0.5: the same seed gives the same samples, and the
// tests use different seeds for left and right.
std::vector<float> noise(size_t n, unsigned seed) {
    std::vector<float> v(n);
    juce::Random random{int64_t(seed)};
    for (float& x : v) x = random.nextFloat() - 0.5f;
    return v;
}

// Counts samples whose bytes differ, so 0.0 and -0.0 count as different. Any difference in length
// is added: lengths 3 and 5 give at least 2, so a truncated output cannot pass as equal.
long differing(const std::vector<float>& a, const std::vector<float>& b) {
    long n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += std::memcmp(&a[i], &b[i], sizeof(float)) != 0;
    return n + long(a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
}

TEST(JuceHost, Vst3ParametersPresetsLatencyStateAndAudio) {
    Juce juce;
    juce::VST3PluginFormat format;
    juce::String error;
    auto plugin = load(format, MIDSPLIT_VST3_BUNDLE, error);
    ASSERT_TRUE(plugin) << error;
    EXPECT_EQ(plugin->getName(), "Midsplit");
    for (const char* name : {"Effect", "Bypass", "Center level", "Sides level", "Bass to sides", "Bass cutoff",
                             "Position", "Width", "Band low", "Band high"})
        EXPECT_TRUE(parameter(*plugin, name)) << name;
    auto* effect = parameter(*plugin, "Effect");
    ASSERT_TRUE(effect);
    // Normalized 1.0 is the last step of the effect list, hence index kStereoEffectCount - 1.
    EXPECT_EQ(effect->getText(1.0f, 100), kEffects[kStereoEffectCount - 1].name);
    EXPECT_EQ(parameter(*plugin, "Bass cutoff")->getText(parameter(*plugin, "Bass cutoff")->getDefaultValue(), 100),
              "200 Hz");
    // Presets as JUCE lists them: the programs.
    ASSERT_EQ(plugin->getNumPrograms(), 1 + kMixPresetCount);
    for (int i = 0; i < kMixPresetCount; ++i) EXPECT_EQ(plugin->getProgramName(1 + i), kMixPresets[i].label);

    // The vocal remover chosen before playing: latency 0 and its output.
    const std::vector<float> left = noise(20 * kBlock, 1), right = noise(20 * kBlock, 2);
    const int remover = vocalRemoverEffectIndex();
    // An index becomes a normalized value by dividing by the last index, so 0 maps to 0.0 and the
    // last effect to 1.0.
    effect->setValueNotifyingHost(float(remover) / float(kStereoEffectCount - 1));
    prepare(*plugin);
    EXPECT_EQ(plugin->getLatencySamples(), 0);
    EXPECT_EQ(differing(run(*plugin, left, right), reference(remover, left, right)), 0);
    // The Center while playing: 0 until JUCE restarts it, then 8192.
    effect->setValueNotifyingHost(1.0f / float(kStereoEffectCount - 1));
    // The output is discarded; the blocks are there to carry the new effect value to the plug-in
    // before it is stopped and prepared again.
    run(*plugin, left, right);
    plugin->releaseResources();
    prepare(*plugin);
    EXPECT_EQ(plugin->getLatencySamples(), 8192);
    EXPECT_EQ(differing(run(*plugin, left, right), reference(1, left, right)), 0);

    // A preset, saved and restored into a new instance.
    plugin->setCurrentProgram(1);
    // Processing gives the program change a chance to reach the plug-in before its state is read.
    run(*plugin, left, right);
    EXPECT_EQ(plugin->getCurrentProgram(), 1);
    juce::MemoryBlock state;
    plugin->getStateInformation(state);
    auto restored = load(format, MIDSPLIT_VST3_BUNDLE, error);
    ASSERT_TRUE(restored) << error;
    restored->setStateInformation(state.getData(), int(state.getSize()));
    // Parameters are matched by name and compared as normalized values, within a small tolerance.
    for (auto* q : plugin->getParameters())
        EXPECT_NEAR(parameter(*restored, q->getName(100))->getValue(), q->getValue(), 1e-6) << q->getName(100);
    // A state JUCE cannot use changes nothing.
    const char garbage[] = "garbage";
    restored->setStateInformation(garbage, sizeof garbage);
    EXPECT_NEAR(parameter(*restored, "Center level")->getValue(), parameter(*plugin, "Center level")->getValue(), 1e-6);
    plugin->releaseResources();
}

TEST(JuceHost, Lv2LatencyStateAndAudio) {
    Juce juce;
    juce::LV2PluginFormat format;
    juce::String error;
    const char* path = std::getenv("LV2_PATH");
    ASSERT_TRUE(path) << "LV2_PATH names the build's bundle folder";
    // The folder is searched first so that the URIs passed to load below can be resolved.
    format.searchPathsForPlugins(juce::FileSearchPath(path), true, false);
    auto plugin = load(format, kEffects[1].uri, error);
    ASSERT_TRUE(plugin) << error << " (LV2_PATH " << (std::getenv("LV2_PATH") ? std::getenv("LV2_PATH") : "") << ")";
    prepare(*plugin);
    // 40 blocks are 20480 samples, well past the latency of 8192, so the comparison covers plenty
    // of audio after the initial delay.
    const std::vector<float> left = noise(40 * kBlock, 3), right = noise(40 * kBlock, 4);
    const std::vector<float> out = run(*plugin, left, right);
    EXPECT_EQ(plugin->getLatencySamples(), 8192);
    EXPECT_EQ(differing(out, reference(1, left, right)), 0);
    plugin->releaseResources();

    auto mix = load(format, kEffects[kStereoEffectCount - 1].uri, error);
    ASSERT_TRUE(mix) << error;
    auto* center = parameter(*mix, "Center level");
    ASSERT_TRUE(center);
    // JUCE's LV2 host sets the ports to their defaults when it prepares, and
    // hands values over while processing: set after preparing.
    prepare(*mix);
    center->setValueNotifyingHost(0.25f);
    run(*mix, left, right);
    juce::MemoryBlock state;
    mix->getStateInformation(state);
    auto restored = load(format, kEffects[kStereoEffectCount - 1].uri, error);
    ASSERT_TRUE(restored) << error;
    // The state goes in before preparing, so the last check also covers that the restored value
    // outlives preparation and a run of blocks.
    restored->setStateInformation(state.getData(), int(state.getSize()));
    prepare(*restored);
    run(*restored, left, right);
    EXPECT_NEAR(parameter(*mix, "Center level")->getValue(), 0.25f, 1e-6);
    EXPECT_NEAR(parameter(*restored, "Center level")->getValue(), 0.25f, 1e-6) << state.toString();
}

}  // namespace
