// The Mix effect in hosts this project did not write: control values given
// to lv2apply and sox, each host's Mix output against the level-weighted sum
// of the same host's Center and Sides outputs, the delayed input at 0 dB,
// the cutoff moving a 150 Hz tone, and the LV2 presets as lilv loads them.
#include <gtest/gtest.h>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/presets/presets.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "ladspa_lv2/host_output.h"
#include "ladspa_lv2/host_support.h"

namespace {

// Runs the built Mix plug-in through outside hosts and checks the audio files, preset data and
// text that come back. The fixture points the hosts at the build and gives each test a scratch
// folder. Its host helpers turn levels into command-line arguments and return the output file as
// samples, which weightedSumError or a sample loop then judges. The preset test works in process
// instead: lilv emits each preset's port values into a map that is compared with the expected
// table. Clips are interleaved stereo at 44100 Hz, so frame t holds samples 2t and 2t + 1, and
// kClipFrames lasts two seconds.
constexpr int64_t kClipFrames = 2 * 44100;

// One setting of the Mix, used both to build the host's arguments and to compute the expected
// gains, so the two cannot drift apart.
struct Levels {
    float centerDb;
    float sidesDb;
    bool bass;  // bass to sides at the default 200 Hz, so that the bass effects are the reference
};

// The bottom of the range means off, not a small gain: -60 dB gives exactly 0 rather than 0.001.
// Above it, -12 dB gives about 0.251 and 6 dB about 1.995.
double gainOf(float db) { return db <= -60.0f ? 0.0 : std::pow(10.0, db / 20.0); }

// std::to_string writes six decimals, so -12 becomes "-12.000000".
std::string number(float value) { return std::to_string(value); }

// The effects whose outputs the Mix weighs: Center and Sides, or their bass variants.
const EffectInfo& partEffect(bool center, bool bass) { return kEffects[extractionEffectIndex(center, bass)]; }

// Largest |mix - (gs * sides + gc * center)| in units of the rounding
// bound: float rounding of each part and of the mix (2^-23 relative), plus
// `absolute` per part for hosts that keep samples on a fixed grid.
double weightedSumError(const AudioData& mix, const AudioData& center, const AudioData& sides, const Levels& l,
                        double absolute) {
    // Non-fatal checks, because gtest's ASSERT macros need a function returning void. The loop
    // below therefore stops at the shortest of the three outputs.
    EXPECT_EQ(mix.floats.size(), center.floats.size());
    EXPECT_EQ(mix.floats.size(), sides.floats.size());
    const double gc = gainOf(l.centerDb), gs = gainOf(l.sidesDb);
    double worst = 0.0;
    for (std::size_t i = 0; i < mix.floats.size() && i < center.floats.size() && i < sides.floats.size(); ++i) {
        const double s = sides.floats[i], c = center.floats[i];
        // The grid error of each part is scaled by its gain and the mix adds one of its own, hence
        // gs + gc + 1: with both levels at 0 dB that is three times `absolute`. The 1e-30 keeps
        // the divisor above zero where both parts are silent.
        const double bound = 0x1p-23 * (gs * std::fabs(s) + gc * std::fabs(c)) + absolute * (gs + gc + 1.0) + 1e-30;
        worst = std::fmax(worst, std::fabs(mix.floats[i] - (gs * s + gc * c)) / bound);
    }
    // A result of at most 1 means that the compared samples stayed within their bounds.
    return worst;
}

class MixHostTest : public ::testing::Test {
protected:
    // Runs before each test body, so the plug-in paths are in place before a host starts or lilv
    // loads its world.
    void SetUp() override { usePluginsFromBuild(); }

    AudioData lv2apply(const std::string& input, const std::string& output, const std::string& uri,
                       const std::vector<std::string>& controls = {}) {
        // EXPECT rather than ASSERT, since this helper returns a value.
        EXPECT_FALSE(lv2applyPath().empty()) << "lilv-utils is not installed: run scripts/setup.sh";
        std::vector<std::string> args = {"-i", input, "-o", output};
        args.insert(args.end(), controls.begin(), controls.end());
        // The plug-in's URI goes last, after the options. Without controls the plug-in runs at its
        // defaults.
        args.push_back(uri);
        return hostOutput(lv2applyPath(), args, folder.path, output);
    }

    static std::vector<std::string> lv2Controls(const Levels& l) {
        // lv2apply takes each control as -c SYMBOL VALUE. The cutoff is left out and so stays at
        // its default of 200 Hz.
        return {"-c", "center_level", number(l.centerDb), "-c", "sides_level", number(l.sidesDb),
                "-c", "bass_to_sides", l.bass ? "1" : "0"};
    }

    // sox IN OUT(32-bit integer) ladspa midsplit.so LABEL 0 VALUES...: sox
    // asks for every control port in order, the latency output first.
    AudioData sox(const std::string& input, const std::string& output, const char* label,
                  const std::vector<std::string>& values = {}) {
        EXPECT_FALSE(soxPath().empty()) << "sox is not installed: run scripts/setup.sh";
        // -D turns off sox's dither, whose noise would differ from the weighted sum. The encoding
        // options stand right before the output name because sox applies them to the file that
        // follows.
        std::vector<std::string> args = {"-D", input, "-e", "signed-integer", "-b", "32", output,
                                         "ladspa", "midsplit.so", label, "0"};
        args.insert(args.end(), values.begin(), values.end());
        return hostOutput(soxPath(), args, folder.path, output);
    }

    // gtest builds a new fixture for each test, so file names such as in.wav can be reused between
    // tests.
    ScratchFolder folder;
};

TEST_F(MixHostTest, Lv2applyAndSoxGiveTheWeightedSumOfTheirCenterAndSides) {
    writeFloatWav(folder.file("in.wav"), 44100, mixedStereoFloats(kClipFrames, 44100, 31));
    const std::string in = folder.file("in.wav");
    // One case with a cut, one with a boost, and two on the bass variants. In the last the
    // center's gain is exactly 0, so the Mix must equal the sides alone.
    const Levels cases[] = {{-12.0f, 0.0f, false}, {6.0f, -3.0f, false}, {0.0f, 3.0f, true}, {-60.0f, 0.0f, true}};
    for (const Levels& l : cases) {
        SCOPED_TRACE(number(l.centerDb) + " dB center, " + number(l.sidesDb) + " dB sides" + (l.bass ? ", bass" : ""));
        const AudioData mix = lv2apply(in, folder.file("mix.wav"), "urn:midsplit:mix", lv2Controls(l));
        // The parts are rendered by the same host from the same input, so the comparison tests the
        // weighing and not differences between hosts.
        const AudioData center = lv2apply(in, folder.file("center.wav"), partEffect(true, l.bass).uri);
        const AudioData sides = lv2apply(in, folder.file("sides.wav"), partEffect(false, l.bass).uri);
        // Guards against an empty pass: three silent files would also satisfy the weighted sum.
        EXPECT_GT(loudest(mix), 0.01);
        EXPECT_LE(weightedSumError(mix, center, sides, l, 0.0), 1.0) << "lv2apply";

        // sox keeps samples as 32-bit integers, which saturate: levels up to 0 dB.
        if (l.centerDb > 0.0f || l.sidesDb > 0.0f) continue;
        // sox takes the values by position, so their order must be that of the control ports:
        // center level, sides level, bass switch, cutoff.
        const AudioData soxMix = sox(in, folder.file("sox-mix.wav"), "midsplit_mix",
                                     {number(l.centerDb), number(l.sidesDb), l.bass ? "1" : "0", "200"});
        const AudioData soxCenter = sox(in, folder.file("sox-center.wav"), partEffect(true, l.bass).label);
        const AudioData soxSides = sox(in, folder.file("sox-sides.wav"), partEffect(false, l.bass).label);
        EXPECT_GT(loudest(soxMix), 0.01);
        // 2^-31 is one step of a signed 32-bit sample at full scale 1, the grid on which sox keeps
        // the parts and the mix.
        EXPECT_LE(weightedSumError(soxMix, soxCenter, soxSides, l, 0x1p-31), 1.0) << "sox";
    }
}

TEST_F(MixHostTest, BothLevelsAtZeroDbGiveTheDelayedInputInLv2apply) {
    const std::vector<double> input = mixedStereoFloats(kClipFrames, 44100, 32);
    // The added silence gives the delayed clip room to come out whole; without it the last
    // kLatency frames would be lost.
    writeFloatWav(folder.file("in.wav"), 44100, withSilence(input, kLatency));
    // No controls are passed, so this also relies on the defaults being 0 dB with the bass switch
    // off.
    const AudioData out = lv2apply(folder.file("in.wav"), folder.file("out.wav"), "urn:midsplit:mix");
    // Fatal, because the loop below indexes the output up to this length.
    ASSERT_EQ(out.frames, kClipFrames + kLatency);
    int64_t differing = 0;
    for (int64_t i = 0; i < 2 * (kClipFrames + kLatency); ++i) {
        // The delay is 2 * kLatency in interleaved samples. The input is rounded to float first,
        // as in the file the host read, so that the comparison can be exact.
        const double expected = i < 2 * kLatency ? 0.0 : double(float(input[i - 2 * kLatency]));
        // Counted rather than checked one by one, so a shifted output gives one failure instead of
        // thousands.
        if (out.floats[i] != expected) ++differing;
    }
    EXPECT_EQ(differing, 0);
}

// A 150 Hz tone in both channels, the center alone: silent with the bass
// kept to the sides below 200 Hz, the tone itself below 100 Hz.
TEST_F(MixHostTest, TheCutoffControlMovesA150HzToneBetweenSidesAndCenter) {
    // Identical channels put the whole tone in the center, unless the bass switch moves it to the
    // sides.
    std::vector<double> toneFrames(2 * kClipFrames);
    for (int64_t t = 0; t < kClipFrames; ++t) {
        toneFrames[2 * t] = toneFrames[2 * t + 1] = 0.5 * std::sin(2.0 * M_PI * 150.0 * double(t) / 44100.0);
    }
    writeFloatWav(folder.file("in.wav"), 44100, toneFrames);
    for (const char* cutoff : {"200", "100"}) {
        SCOPED_TRACE(std::string("cutoff ") + cutoff);
        // The sides are off, so the output holds just what stays in the center. At a 200 Hz cutoff
        // the 150 Hz tone counts as bass and goes with the muted sides; at 100 Hz it lies above
        // the cutoff and remains.
        const AudioData out =
            lv2apply(folder.file("in.wav"), folder.file("out.wav"), "urn:midsplit:mix",
                     {"-c", "sides_level", "-60", "-c", "bass_to_sides", "1", "-c", "bass_cutoff", cutoff});
        double sum = 0.0;
        // Measures the steady part: past the latency and the fade-in, and 4096 frames short of the
        // clip's end. The factors of 2 turn frames into interleaved samples.
        const int64_t from = 2 * (kLatency + kFadeIn), to = 2 * (kClipFrames - 4096);
        for (int64_t i = from; i < to; ++i) sum += out.floats[i] * out.floats[i];
        // The sum covers both channels, so it is divided by the number of samples, not frames. A
        // sine of peak 0.5 has an RMS of about 0.354.
        const double rms = std::sqrt(sum / double(to - from)), toneRms = 0.5 / std::sqrt(2.0);
        if (std::string(cutoff) == "200") {
            // One percent of the tone's RMS, about 0.0035, is 40 dB below it.
            EXPECT_LT(rms, 0.01 * toneRms);
        } else {
            EXPECT_NEAR(rms, toneRms, 0.01 * toneRms);
        }
    }
}

// The URIDs lilv asks for, numbered as they come.
struct UridMap {
    // Entries are only appended, so a number once given stays valid for the life of the map.
    std::vector<std::string> uris;
    // The feature keeps a pointer to this object, so a UridMap must not be copied or moved: the
    // copy's handle would still lead to the original. The lambda captures nothing, as it must to
    // become a C function pointer, and gets the object back through the handle.
    LV2_URID_Map feature{this, [](LV2_URID_Map_Handle handle, const char* uri) -> LV2_URID {
                             auto& uris = static_cast<UridMap*>(handle)->uris;
                             for (std::size_t i = 0; i < uris.size(); ++i) {
                                 // URID 0 is reserved in LV2 for "no mapping", so index 0 becomes
                                 // 1. A URI asked for again gets its earlier number.
                                 if (uris[i] == uri) return LV2_URID(i + 1);
                             }
                             uris.push_back(uri);
                             return LV2_URID(uris.size());
                         }};
};

// What one preset sets. allFloats turns false at the first value that is not a plain float, and
// such a value is not stored.
struct PresetValues {
    std::map<std::string, float> bySymbol;
    bool allFloats = true;
};

// Gathers the presets by label into `found`, which holds its own copies, then releases lilv's
// objects and compares with the table.
TEST_F(MixHostTest, LilvLoadsThePresetsWithTheirDocumentedLevels) {
    using Values = std::map<std::string, float>;
    // Every preset sets the mask's controls and the clean mask.
    auto masked = [](float centerDb, float sidesDb, float width, float lowHz, float highHz) {
        // The maps are compared whole, so a preset must set exactly these seven controls. One that
        // also set bass_to_sides or bass_cutoff would fail.
        return Values{{"center_level", centerDb}, {"sides_level", sidesDb}, {"position", 0.0f},
                      {"width", width},           {"band_low", lowHz},      {"band_high", highHz},
                      {"mask", 1.0f}};
    };
    const std::map<std::string, Values> documented = {
        {"Karaoke", masked(-60.0f, 0.0f, 1.1f, 0.0f, 20000.0f)},
        {"Guide vocal", masked(-12.0f, 0.0f, 1.1f, 0.0f, 20000.0f)},
        {"A cappella", masked(0.0f, -60.0f, 0.6f, 150.0f, 12000.0f)},
        {"Dialogue boost", masked(6.0f, -3.0f, 1.0f, 0.0f, 20000.0f)},
        {"Wider", masked(0.0f, 3.0f, 1.0f, 0.0f, 20000.0f)},
        {"Karaoke (keep bass and drums)", masked(-60.0f, 0.0f, 1.1f, 200.0f, 7000.0f)},
        {"Dialogue", masked(4.0f, -3.0f, 0.8f, 150.0f, 6000.0f)},
    };
    LilvWorld* world = lilv_world_new();
    lilv_world_load_all(world);  // LV2_PATH: the build's bundle
    LilvNode* mixUri = lilv_new_uri(world, "urn:midsplit:mix");
    LilvNode* presetClass = lilv_new_uri(world, LV2_PRESETS__Preset);
    LilvNode* label = lilv_new_uri(world, "http://www.w3.org/2000/01/rdf-schema#label");
    // The plug-in belongs to the world and is not freed here, unlike the nodes made with
    // lilv_new_uri.
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), mixUri);
    ASSERT_NE(plugin, nullptr);
    UridMap map;
    // Mapped through the same UridMap that the states are loaded with; otherwise the type numbers
    // given to the callback could not be compared with this one.
    const LV2_URID floatType = map.feature.map(map.feature.handle, LV2_ATOM__Float);
    LilvNodes* presets = lilv_plugin_get_related(plugin, presetClass);
    std::map<std::string, PresetValues> found;
    LILV_FOREACH (nodes, i, presets) {
        const LilvNode* preset = lilv_nodes_get(presets, i);
        // Reads the files the preset refers to. Until then the world may know no more than the
        // preset's entry in the bundle's manifest, without its port values.
        lilv_world_load_resource(world, preset);
        LilvNodes* labels = lilv_world_find_nodes(world, preset, label, nullptr);
        ASSERT_EQ(lilv_nodes_size(labels), 1u) << lilv_node_as_uri(preset);
        // The label is copied into the key before its node is freed, and a std::map reference
        // stays valid as later presets are added. Two presets with one label would share an entry
        // and make the count below too small.
        PresetValues& values = found[lilv_node_as_string(lilv_nodes_get_first(labels))];
        lilv_nodes_free(labels);
        LilvState* state = lilv_state_new_from_world(world, &map.feature, preset);
        ASSERT_NE(state, nullptr) << lilv_node_as_uri(preset);
        EXPECT_TRUE(lilv_node_equals(lilv_state_get_plugin_uri(state), mixUri));
        // Carries the context through the void pointer, since lilv's C callback cannot take a
        // lambda with captures.
        struct Sink {
            PresetValues* values;
            LV2_URID floatType;
        } sink{&values, floatType};
        lilv_state_emit_port_values(
            state,
            [](const char* symbol, void* data, const void* value, uint32_t size, uint32_t type) {
                Sink& s = *static_cast<Sink*>(data);
                // Type and size are checked before the value is read as a float.
                if (type != s.floatType || size != sizeof(float)) {
                    s.values->allFloats = false;
                    return;
                }
                // Symbol and value are both copied, so nothing here points into the state once it
                // is freed.
                s.values->bySymbol[symbol] = *static_cast<const float*>(value);
            },
            &sink);
        lilv_state_free(state);
    }
    lilv_nodes_free(presets);
    lilv_node_free(label);
    lilv_node_free(presetClass);
    lilv_node_free(mixUri);
    lilv_world_free(world);

    // Equal sizes, together with each documented name being found below, leave no room for an
    // undocumented preset.
    ASSERT_EQ(found.size(), documented.size());
    for (const auto& [name, expected] : documented) {
        SCOPED_TRACE(name);
        ASSERT_EQ(found.count(name), 1u);
        const PresetValues& values = found.at(name);
        EXPECT_TRUE(values.allFloats);
        // Exact float equality: a preset's 1.1 must load as the same float as 1.1f.
        EXPECT_EQ(values.bySymbol, expected);
    }
}

// lv2info, as a user would look: the controls' ranges, defaults and scales,
// and the seven presets by name.
TEST_F(MixHostTest, Lv2infoShowsTheControlsAndThePresets) {
    ASSERT_FALSE(lv2infoPath().empty()) << "lilv-utils is not installed: run scripts/setup.sh";
    const RunResult run = runProgram(lv2infoPath(), {"urn:midsplit:mix"}, folder.path);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    struct Control {
        const char* symbol;
        const char* range;  // Minimum .. Properties as lv2info prints them
    };
    const Control controls[] = {
        {"center_level", "Minimum:     -60.000000\n\t\tMaximum:     12.000000\n\t\tDefault:     0.000000\n"},
        {"sides_level", "Minimum:     -60.000000\n\t\tMaximum:     12.000000\n\t\tDefault:     0.000000\n"},
        {"bass_to_sides", "Minimum:     0.000000\n\t\tMaximum:     1.000000\n\t\tDefault:     0.000000\n"
                          "\t\tProperties:  http://lv2plug.in/ns/lv2core#toggled\n"},
        {"bass_cutoff", "Minimum:     20.000000\n\t\tMaximum:     1000.000000\n\t\tDefault:     200.000000\n"
                        "\t\tProperties:  http://lv2plug.in/ns/ext/port-props#logarithmic\n"},
        {"position", "Minimum:     -1.000000\n\t\tMaximum:     1.000000\n\t\tDefault:     0.000000\n"},
        {"width", "Minimum:     0.050000\n\t\tMaximum:     1.900000\n\t\tDefault:     1.000000\n"},
        {"band_low", "Minimum:     0.000000\n\t\tMaximum:     2000.000000\n\t\tDefault:     0.000000\n"},
        {"band_high", "Minimum:     500.000000\n\t\tMaximum:     20000.000000\n\t\tDefault:     20000.000000\n"
                      "\t\tProperties:  http://lv2plug.in/ns/ext/port-props#logarithmic\n"},
    };
    for (const Control& c : controls) {
        // The newline after the symbol makes the match run to the end of the line, so a longer
        // symbol with the same beginning is not taken.
        const std::size_t port = run.out.find(std::string("Symbol:      ") + c.symbol + "\n");
        ASSERT_NE(port, std::string::npos) << c.symbol;
        const std::size_t name = run.out.find("Name:", port);
        // The name's own text is skipped, not checked: the range is expected on the line right
        // after it, past the newline and two tabs.
        const std::size_t range = run.out.find('\n', name) + 3;  // past "\n\t\t"
        EXPECT_EQ(run.out.compare(range, std::string(c.range).size(), c.range), 0) << c.symbol << "\n" << run.out;
    }
    const std::size_t presets = run.out.find("Presets:");
    ASSERT_NE(presets, std::string::npos) << run.out;
    for (const char* name : {"Karaoke", "Guide vocal", "A cappella", "Dialogue boost", "Wider",
                             "Karaoke (keep bass and drums)", "Dialogue"}) {
        // The space before and the newline after make the name stand at the end of its line, so
        // "Karaoke (keep bass and drums)" cannot pass for "Karaoke", nor "Dialogue boost" for
        // "Dialogue". Searching from the heading on leaves out matches earlier in the text.
        EXPECT_NE(run.out.find(std::string(" ") + name + "\n", presets), std::string::npos) << name;
    }
}

}  // namespace
