// The upmix plug-ins in the project's CLAP and VST3 hosts: stereo in, a
// surround port with its channel map (CLAP) or a k51 / k71 bus (VST3) out,
// the row's controls as parameters, the processor's latency, its output bit
// for bit with automation at its frame, and state.
#include <gtest/gtest.h>

#include <clap/ext/surround.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "daw/daw_host.h"
#include "effects/effect_table.h"
#include "effects/processor.h"
#ifdef MIDSPLIT_COUNT_ALLOCATIONS
#include "support/alloc_counter.h"
#endif

namespace {

// Checks the upmix plug-ins against the effect table and against the processor they are built on.
// upmixPlugins ties each plug-in's names and speakers to its kEffects row, and open loads it in
// the host of the format under test. Every TEST_P runs once for CLAP and once for VST3. Expected
// channel counts, controls and latency come from the row; expected audio comes from Processor
// instances run beside the plug-in on the same input, which must receive each value at the same
// frame as the plug-in does.
struct UpmixPlugin {
    const char* id;
    const char* name;  // the VST3 class's too
    // Refers to the entry in kEffects, so layout, controls and latency follow the table without a
    // copy here.
    const EffectInfo& row;
    std::vector<int> speakers;      // the CLAP channel map
    Steinberg::Vst::SpeakerArrangement arrangement;  // VST3
};

enum class Format { Clap, Vst3 };
// CLAP plug-ins are found by id, VST3 classes by name, so both strings in UpmixPlugin must match
// what the binaries declare.
HostedPlugin open(Format f, const UpmixPlugin& u) {
    return f == Format::Clap ? openClap(MIDSPLIT_CLAP_FILE, u.id) : openVst3(MIDSPLIT_VST3_BUNDLE, u.name);
}
// Lists the set bits of a speaker mask in ascending order: 0b1011 gives 0, 1, 3. The 1 is cast
// before the shift because the mask is 64 bits wide and an int could not be shifted that far.
std::vector<int> bitsOf(Steinberg::Vst::SpeakerArrangement a) {
    std::vector<int> bits;
    for (int bit = 0; bit < 64; ++bit)
        if (a & (Steinberg::Vst::SpeakerArrangement(1) << bit)) bits.push_back(bit);
    return bits;
}

// The upmix rows are taken by their position after the stereo effects in kEffects, so reordering
// those rows would pair a plug-in with the wrong layout. The CLAP lists are in channel order, and
// in 7.1 the back pair comes before the side pair. The vector is built on the first call and
// shared by all tests.
const std::vector<UpmixPlugin>& upmixPlugins() {
    static const std::vector<UpmixPlugin> plugins = {
        {"midsplit.upmix-5.1", "Midsplit Upmix 5.1", kEffects[kStereoEffectCount + 1],
         {CLAP_SURROUND_FL, CLAP_SURROUND_FR, CLAP_SURROUND_FC, CLAP_SURROUND_LFE, CLAP_SURROUND_SL, CLAP_SURROUND_SR},
         Steinberg::Vst::SpeakerArr::k51},
        {"midsplit.upmix-7.1", "Midsplit Upmix 7.1", kEffects[kStereoEffectCount + 2],
         {CLAP_SURROUND_FL, CLAP_SURROUND_FR, CLAP_SURROUND_FC, CLAP_SURROUND_LFE, CLAP_SURROUND_BL, CLAP_SURROUND_BR,
          CLAP_SURROUND_SL, CLAP_SURROUND_SR},
         Steinberg::Vst::SpeakerArr::k71Music},
    };
    return plugins;
}

// A sum of two sines that stays within 0.5 of zero. The frequency is in radians per frame: 0.05 at
// 44100 is about 351 Hz. The phase moves only the first sine, so left and right can be made to
// differ.
std::vector<float> signal(int frames, double frequency, double phase) {
    std::vector<float> s(static_cast<size_t>(frames));
    for (int t = 0; t < frames; ++t) s[size_t(t)] = float(0.4 * std::sin(frequency * t + phase) + 0.1 * std::sin(0.31 * t));
    return s;
}

class DawUpmix : public ::testing::TestWithParam<Format> {};
INSTANTIATE_TEST_SUITE_P(Formats, DawUpmix, ::testing::Values(Format::Clap, Format::Vst3),
                         [](const auto& info) { return info.param == Format::Clap ? "clap" : "vst3"; });

TEST_P(DawUpmix, DescribesStereoInAndTheLayoutOut) {
    const bool clap = GetParam() == Format::Clap;
    // The stereo plug-in stays the first.
    EXPECT_EQ((clap ? openClap(MIDSPLIT_CLAP_FILE) : openVst3(MIDSPLIT_VST3_BUNDLE)).name, "Midsplit");
    for (const UpmixPlugin& u : upmixPlugins()) {
        SCOPED_TRACE(u.id);
        // Checks this file's own table first: the speaker list must have one entry per channel of
        // the row's layout.
        ASSERT_EQ(u.row.layout->channels, int(u.speakers.size()));
        HostedPlugin plugin = open(GetParam(), u);
        ASSERT_EQ(plugin.error, "");
        EXPECT_EQ(plugin.name, u.name);
        EXPECT_EQ(plugin.category, clap ? "audio-effect|utility|surround" : "Fx|Spatial|Surround");
        EXPECT_EQ(plugin.inputChannels, 2);
        EXPECT_EQ(plugin.outputChannels, u.row.layout->channels);
        if (clap) {
            EXPECT_EQ(plugin.outputPortType, "surround");
            EXPECT_EQ(plugin.outputSpeakers, u.speakers);
        } else {
            // The VST3 host reports its speakers as bit numbers, so the arrangement is turned into
            // the same form before comparing.
            EXPECT_EQ(plugin.outputSpeakers, bitsOf(u.arrangement));
            // The bundle's moduleinfo.json names the class.
            FILE* file = std::fopen((std::string(MIDSPLIT_VST3_BUNDLE) + "/Contents/Resources/moduleinfo.json").c_str(), "rb");
            ASSERT_NE(file, nullptr);
            // Room for 64 KiB, then cut to the bytes actually read, so the search does not run
            // over the padding.
            std::string json(1 << 16, '\0');
            json.resize(std::fread(&json[0], 1, json.size(), file));
            std::fclose(file);
            // The match is textual, including the single space after the colon, so the JSON must
            // keep that spacing.
            EXPECT_NE(json.find("\"CID\": \"" + plugin.classId + "\""), std::string::npos) << plugin.classId;
        }
        // An ASSERT, because the loop below indexes the plug-in's parameters by the row's count.
        ASSERT_EQ(int(plugin.parameters.size()), u.row.controls->count);
        for (int i = 0; i < u.row.controls->count; ++i) {
            // ids maps a control's position in the row to its index in kParams. The plug-in has to
            // list its parameters in the row's order for the names to match.
            const ParamInfo& row = kParams[u.row.controls->ids[i]];
            EXPECT_EQ(plugin.parameters[size_t(i)].name, row.name);
            // VST3's values pass through the normalized ones: as near as doubles allow.
            EXPECT_NEAR(plugin.parameters[size_t(i)].defaultValue, row.defaultValue, 1e-9) << row.name;
            EXPECT_NEAR(plugin.get(plugin.parameters[size_t(i)].id), row.defaultValue, 1e-9) << row.name;
        }
        EXPECT_EQ(plugin.latency(), uint32_t(effectLatency(u.row)));
        ASSERT_TRUE(plugin.activate(48000, 512));
        // The same latency as before activation, and no change notice to the host on the way.
        EXPECT_EQ(plugin.latency(), uint32_t(effectLatency(u.row)));
        EXPECT_EQ(plugin.latencyNotices(), 0);
        EXPECT_EQ(plugin.text(findParameter(plugin, "LFE crossover")->id, 90.0), "90 Hz");
    }
    // A name that belongs to no plug-in has to end in an error, not in some other plug-in being
    // opened.
    EXPECT_NE((clap ? openClap(MIDSPLIT_CLAP_FILE, "midsplit.upmix-6.1")
                    : openVst3(MIDSPLIT_VST3_BUNDLE, "Midsplit Upmix 6.1")).error, "");
}

// The values as hosts show them: the stereo plug-in's text for the rows both
// have, and the upmix's own rows in their units.
TEST_P(DawUpmix, ValuesReadAsTheStereoPluginsRows) {
    // Level values at the floor, and below it as with -100, read as -inf dB. LFE reads as a
    // switch, frequencies without decimals, Position and Width with two.
    const struct {
        const char* parameter;
        double value;
        const char* text;
    } cases[] = {
        {"Center level", -6.0, "-6.0 dB"},   {"Center level", kLevelFloorDb, "-inf dB"},
        {"Surround level", -3.0, "-3.0 dB"}, {"Surround level", -100.0, "-inf dB"},
        {"LFE", 0.0, "Off"},                 {"LFE", 1.0, "On"},
        {"LFE crossover", 250.0, "250 Hz"},  {"Position", -0.25, "-0.25"},
        {"Width", 0.5, "0.50"},              {"Band high", 8000.0, "8000 Hz"},
    };
    HostedPlugin stereo = GetParam() == Format::Clap ? openClap(MIDSPLIT_CLAP_FILE) : openVst3(MIDSPLIT_VST3_BUNDLE);
    ASSERT_EQ(stereo.error, "");
    for (const UpmixPlugin& u : upmixPlugins()) {
        SCOPED_TRACE(u.id);
        HostedPlugin plugin = open(GetParam(), u);
        ASSERT_EQ(plugin.error, "");
        // Each text is checked against the literal, then against the stereo plug-in if it has a
        // parameter of that name. Rows found only in the upmix skip the second check.
        for (const auto& c : cases) {
            const HostParameter* p = findParameter(plugin, c.parameter);
            ASSERT_NE(p, nullptr) << c.parameter;
            EXPECT_EQ(plugin.text(p->id, c.value), c.text) << c.parameter << " " << c.value;
            if (const HostParameter* same = findParameter(stereo, c.parameter))
                EXPECT_EQ(plugin.text(p->id, c.value), stereo.text(same->id, c.value)) << c.parameter;
        }
    }
}

// The processor of the row run alone, the same values set at the same frames.
TEST_P(DawUpmix, OutputIsTheProcessorsWithAutomationAtItsFrame) {
    // The change falls at frame 700 of each 1000-frame block, inside the block, so a plug-in that
    // applied it at a block edge would differ from the reference.
    constexpr int kBlock = 1000, kBlocks = 40, kAt = 700, kFrames = kBlock * kBlocks;
    const std::vector<float> left = signal(kFrames, 0.05, 0.0), right = signal(kFrames, 0.031, 1.0);
    for (const UpmixPlugin& u : upmixPlugins()) {
        SCOPED_TRACE(u.id);
        const int channels = u.row.layout->channels;
        HostedPlugin plugin = open(GetParam(), u);
        ASSERT_EQ(plugin.error, "");
        const uint32_t surround = findParameter(plugin, "Surround level")->id;
        plugin.set(findParameter(plugin, "Position")->id, 0.5);
        ASSERT_TRUE(plugin.activate(44100, kBlock));
        Processor* reference = processorCreate(u.row);
        ASSERT_NE(reference, nullptr);
        // Set before processorStart, as the plug-in's Position is set before activate, so both
        // begin at 0.5.
        processorSetAtOnce(*reference, ParamPosition, 0.5);
        ASSERT_TRUE(processorStart(*reference, 44100));

        // want is copied from the zero-filled got, so both have the same shape.
        std::vector<std::vector<float>> got(static_cast<size_t>(channels), std::vector<float>(kFrames)), want = got;
        for (int b = 0; b < kBlocks; ++b) {
            const int at = b * kBlock;
            // Even blocks get 2.0 and odd ones -9.0, so the value changes in every block after the
            // first. The last block, 39, is odd, which is why -9.0 is expected at the end.
            const double level = b % 2 ? -9.0 : 2.0;
            plugin.setAt(surround, level, kAt);
            plugin.setAt(99, 1.0, 10);  // no such parameter: ignored
            const float* in[2] = {&left[size_t(at)], &right[size_t(at)]};
            std::vector<float*> out, ref;
            for (int c = 0; c < channels; ++c) out.push_back(&got[size_t(c)][size_t(at)]);
            // The plug-in runs first, on the buffers the reference reads next, so the comparison
            // depends on the input being left unwritten. The const_cast only fits the host's
            // signature.
            plugin.process(const_cast<float* const*>(in), out.data(), kBlock);
            for (int c = 0; c < channels; ++c) ref.push_back(&want[size_t(c)][size_t(at)]);
            // The reference does by hand what the plug-in must do with the event: run 700 frames,
            // set the level, run the other 300.
            processorRun(*reference, in, ref.data(), kAt);
            processorSet(*reference, ParamSurroundLevel, level);
            const float* rest[2] = {in[0] + kAt, in[1] + kAt};
            // By reference, so the pointers themselves move on to the second part of the block.
            for (float*& r : ref) r += kAt;
            processorRun(*reference, rest, ref.data(), kBlock - kAt);
        }
        processorDestroy(reference);
        for (int c = 0; c < channels; ++c) {
            EXPECT_EQ(got[size_t(c)], want[size_t(c)]) << "channel " << c;
            // Two silent outputs would also be equal, so each channel must have a sample above
            // zero or have no zero maximum at all.
            EXPECT_NE(*std::max_element(got[size_t(c)].begin(), got[size_t(c)].end()), 0.0f) << "channel " << c;
        }
        EXPECT_EQ(plugin.get(surround), -9.0);
    }
}

// A value sent in a call that runs no audio (no buffers: a flush; or no
// frames) acts from the next block's first frame.
TEST_P(DawUpmix, AValueInACallWithoutAudioActsFromTheNextFrame) {
    constexpr int kBlock = 1000, kAt = 4000;
    const UpmixPlugin& u = upmixPlugins()[0];
    const int channels = u.row.layout->channels;
    // Rounded down to whole blocks. With a latency of 1500 this is 9500 / 1000 * 1000 = 9000
    // frames. More than 3000 frames always remain after the change has come through the latency.
    const int frames = (kAt + effectLatency(u.row) + 4 * kBlock) / kBlock * kBlock;  // heard past the latency
    const std::vector<float> left = signal(frames, 0.05, 0.0), right = signal(frames, 0.031, 1.0);
    // The two kinds of call without audio: false passes null buffers with a frame count of 1000,
    // true passes real buffers with a count of 0.
    for (const bool buffers : {false, true}) {
        HostedPlugin plugin = open(GetParam(), u);
        ASSERT_EQ(plugin.error, "");
        ASSERT_TRUE(plugin.activate(44100, kBlock));
        Processor* reference = processorCreate(u.row);
        // Runs the same input without the change, to show that the change makes a difference in
        // the output.
        Processor* unchanged = processorCreate(u.row);
        ASSERT_TRUE(reference && unchanged);
        ASSERT_TRUE(processorStart(*reference, 44100) && processorStart(*unchanged, 44100));
        std::vector<std::vector<float>> got(size_t(channels), std::vector<float>(left.size())), want = got, plain = got;
        for (int at = 0; at < int(left.size()); at += kBlock) {
            const float* in[2] = {&left[size_t(at)], &right[size_t(at)]};
            std::vector<float*> out, ref, other;
            for (int c = 0; c < channels; ++c) out.push_back(&got[size_t(c)][size_t(at)]);
            for (int c = 0; c < channels; ++c) ref.push_back(&want[size_t(c)][size_t(at)]);
            for (int c = 0; c < channels; ++c) other.push_back(&plain[size_t(c)][size_t(at)]);
            if (at == kAt) {
                plugin.setAt(findParameter(plugin, "Surround level")->id, -9.0, 0);
                // An extra call ahead of the regular block at frame 4000. It must take the value
                // without consuming input or moving the audio on, or every later sample would be
                // out of step with the reference.
                plugin.process(buffers ? const_cast<float* const*>(in) : nullptr, buffers ? out.data() : nullptr,
                               buffers ? 0 : kBlock);
                // Set between two blocks, so the reference has the new level from frame 4000
                // onwards.
                processorSet(*reference, ParamSurroundLevel, -9.0);
            }
            plugin.process(const_cast<float* const*>(in), out.data(), kBlock);
            processorRun(*reference, in, ref.data(), kBlock);
            processorRun(*unchanged, in, other.data(), kBlock);
        }
        processorDestroy(reference);
        processorDestroy(unchanged);
        EXPECT_EQ(got, want) << (buffers ? "no frames" : "no buffers");
        // Without this, the equality above could hold merely because the level has no effect on
        // this signal.
        EXPECT_NE(got, plain) << "the change is heard";
        EXPECT_EQ(plugin.get(findParameter(plugin, "Surround level")->id), -9.0);
    }
}

// A state saved by one instance must give another the same values, and a state that cannot be read
// must be refused with the values left as they were.
TEST_P(DawUpmix, StateRoundTripsAndBadStatesAreRefused) {
    for (const UpmixPlugin& u : upmixPlugins()) {
        SCOPED_TRACE(u.id);
        HostedPlugin plugin = open(GetParam(), u);
        ASSERT_EQ(plugin.error, "");
        const uint32_t lfe = findParameter(plugin, "LFE")->id, crossover = findParameter(plugin, "LFE crossover")->id;
        plugin.set(lfe, 0.0);
        plugin.set(crossover, 1e30);  // held to the row's maximum
        // Saved without activate having been called, so values set on an idle plug-in must already
        // be in the state.
        const std::vector<uint8_t> saved = plugin.save();  // before any audio
        ASSERT_FALSE(saved.empty());
        HostedPlugin other = open(GetParam(), u);
        ASSERT_TRUE(other.load(saved));
        // Compared through the host for every parameter, so those left at their defaults are
        // covered along with the two that were set.
        for (const HostParameter& p : plugin.parameters) EXPECT_EQ(other.get(p.id), plugin.get(p.id)) << p.name;
        EXPECT_NEAR(other.get(crossover), kParams[ParamCrossover].maximum, 1e-9);
        EXPECT_EQ(other.get(lfe), 0.0);

        const std::string text(saved.begin(), saved.end());
        // An empty state, one without the format's first line, a real one short of its last byte,
        // and two with a proper first line but an unusable number: nan, and digits followed by
        // other characters.
        const std::string bad[] = {"", "garbage", text.substr(0, text.size() - 1),
                                   "midsplit-upmix 1\ncrossover nan\n", "midsplit-upmix 1\ncrossover 3dB\n"};
        // One instance takes all the bad states in turn, so a value leaking in from any of them
        // would show in the default check that follows it.
        HostedPlugin fresh = open(GetParam(), u);
        for (const std::string& b : bad) {
            EXPECT_FALSE(fresh.load(std::vector<uint8_t>(b.begin(), b.end()))) << b;
            EXPECT_NEAR(fresh.get(crossover), kParams[ParamCrossover].defaultValue, 1e-9) << b;
        }
    }
}

#ifdef MIDSPLIT_COUNT_ALLOCATIONS
// Each allocation of creating and starting the plug-in failed in turn:
// refused cleanly every time, and all succeeds past the last.
TEST_P(DawUpmix, EveryAllocationFailureOnCreationIsRefused) {
    const UpmixPlugin& u = upmixPlugins()[1];
    // One frame per channel. These buffers are allocated before a failure is armed, so they do not
    // take up an index.
    std::vector<float> in(2), out(size_t(u.row.layout->channels));
    float* inputs[2] = {&in[0], &in[1]};
    std::vector<float*> outputs;
    for (float& o : out) outputs.push_back(&o);
    // Each round creates the plug-in anew and fails one allocation further along, until a round
    // finishes without reaching the failure.
    for (long index = 0; index < 5000; ++index) {
        bool started = false;
        failAllocationAt(index);
        try {
            // The plug-in lives inside the try block, so it is also torn down while the failure
            // may still be armed.
            HostedPlugin p = open(GetParam(), u);
            // A failure may surface as an error on opening or as a refused activation; either
            // leaves started false.
            if (p.error.empty() && p.activate(44100.0, 512)) {
                p.process(inputs, outputs.data(), 1);
                started = true;
            }
        } catch (const std::bad_alloc&) {  // the test host's own allocation
        }
        // False means the armed failure was not reached: the index lies past the last allocation.
        // That round ran undisturbed, so it must have started, and the test ends here.
        if (!disarmAllocationFailure()) {
            EXPECT_TRUE(started);
            // Guards against a counter that misses the plug-in's allocations, which would end the
            // loop almost at once and prove nothing.
            EXPECT_GT(index, 10) << "the plug-in's allocations are not seen";
            return;
        }
    }
    // Bounds the loop, so a count that keeps growing fails the test instead of running on.
    FAIL() << "more than 5000 allocations to create and start the plug-in";
}
#endif

}  // namespace
