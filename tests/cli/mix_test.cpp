// --mix: the sides and the center of the same windows at chosen levels,
// --bass-cutoff moving the boundary below which the center keeps nothing,
// and the mask's options.
#include <sndfile.h>

#include <cmath>

#include "cli_fixture.h"

namespace {

// Each test runs the command line program on generated stereo audio and compares the files it
// writes with the input words, with another run's outputs, or with sums computed here. The fixture
// writes in.wav before each test and keeps the same words in memory as the reference. Tests that
// need plain center and sides files make them first, then loop over option sets that rewrite the
// same output names, so -f is needed from the second run on and each result is read before the
// next run.
constexpr int kPcm16Wav = SF_FORMAT_WAV | SF_FORMAT_PCM_16;

class Mix : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        input = toWidth(mixedStereo(frames, 44100, 33), 16);
        writeAudio(path("in.wav"), kPcm16Wav, 44100, 2, input);
    }
    // About 3.4 s at 44100 Hz, and more than one 131072-frame segment, so the runs with -j have a
    // segment boundary to get right.
    const int64_t frames = 150001;
    std::vector<int32_t> input;
};

struct LevelCase {
    std::vector<std::string> levels;
    const char* equals;  // "input", or the file of a plain -c / -s run
};

// At 0 dB both gains are 1 and the parts add up to the input; with one gain at 0 the mix is the
// other part alone. -60 counts as silence, so that mix must equal s.wav exactly, not carry the
// center at a gain of 0.001.
TEST_F(Mix, LevelsAtTheirLimitsGiveTheInputTheSidesOrTheCenter) {
    ASSERT_TRUE(succeeded(run({"in.wav", "-c", "c.wav", "-s", "s.wav", "-q"})));
    const LevelCase cases[] = {
        {{}, "input"},
        {{"--center-level", "0", "--sides-level", "0dB", "-j", "4"}, "input"},
        {{"--center-level", "-inf"}, "s.wav"},
        {{"--center-level", "-60", "-j", "3"}, "s.wav"},
        {{"--sides-level", "off"}, "c.wav"},
    };
    for (const LevelCase& c : cases) {
        std::vector<std::string> args = {"in.wav", "-m", "m.wav", "-f", "-q"};
        args.insert(args.end(), c.levels.begin(), c.levels.end());
        ASSERT_TRUE(succeeded(run(args))) << c.equals;
        const std::vector<int32_t> expected = std::string(c.equals) == "input" ? input : readAudio(path(c.equals)).words;
        EXPECT_TRUE(readAudio(path("m.wav")).words == expected) << c.equals;
    }
}

TEST_F(Mix, TheMixIsTheLevelWeightedSumOfTheParts) {
    struct Levels {
        const char* center;
        const char* sides;
        double centerGain, sidesGain;
    };
    // A gain is 10^(dB/20): -12 dB gives 0.251189 and -20 dB gives 0.1.
    const Levels cases[] = {{"-12", "0", 0.251189, 1.0}, {"6", "0", 1.995262, 1.0}, {"0", "3", 1.0, 1.412538},
                            {"-3.5", "-20", 0.668344, 0.1}};
    // Float files keep fractions and peaks above full scale, so neither rounding to whole steps
    // nor clipping at +6 dB disturbs the sum.
    ASSERT_TRUE(succeeded(run({"in.wav", "-c", "c.wav", "-s", "s.wav", "-q", "--bits", "float"})));
    const AudioData center = readAudioFloats(path("c.wav")), sides = readAudioFloats(path("s.wav"));
    for (const Levels& l : cases) {
        ASSERT_TRUE(succeeded(run({"in.wav", "-m", "m.wav", "-f", "-q", "--bits", "float", "--center-level", l.center,
                                   "--sides-level", l.sides})));
        const AudioData mix = readAudioFloats(path("m.wav"));
        double worst = 0;
        for (std::size_t i = 0; i < mix.floats.size(); ++i) {
            const double expected = l.sidesGain * sides.floats[i] + l.centerGain * center.floats[i];
            worst = std::max(worst, std::fabs(mix.floats[i] - expected));
        }
        // Each gain constant is off by at most 5e-7, so two parts near full scale add an error of
        // up to 1e-6; the rest of the bound is for float rounding.
        EXPECT_LT(worst, 2e-6) << l.center << " / " << l.sides;  // the gains above have six digits
    }
}

TEST_F(Mix, BothLevelsAtZeroGiveTheInputBackAtEveryWidth) {
    const std::pair<int, int> widths[] = {{SF_FORMAT_PCM_U8, 8}, {SF_FORMAT_PCM_24, 24}, {SF_FORMAT_PCM_32, 32}};
    for (const auto& [sub, bits] : widths) {
        const std::vector<int32_t> words = toWidth(mixedStereo(40001, 44100, 7u + bits), bits);
        writeAudio(path("w.wav"), SF_FORMAT_WAV | sub, 44100, 2, words);
        // Without --bits the output takes the input's width, so the words can be compared
        // directly.
        ASSERT_TRUE(succeeded(run({"w.wav", "-m", "m.wav", "-f", "-q"}))) << bits;
        EXPECT_TRUE(readAudio(path("m.wav")).words == words) << bits;
    }
}

// A 150 Hz tone on both channels is all center, unless the cutoff is above it.
TEST_F(Mix, BassCutoffMovesTheBoundary) {
    const int64_t toneFrames = 60000;
    const std::vector<int32_t> tone = toWidth(centerTone(toneFrames, 150.0, 44100, 0.5), 16);
    writeAudio(path("tone.wav"), kPcm16Wav, 44100, 2, tone);
    struct CutoffCase {
        const char* cutoff;
        bool toneInSides;
    };
    for (const CutoffCase c : {CutoffCase{"200", true}, CutoffCase{"100", false}, CutoffCase{"400", true},
                               CutoffCase{"30", false}}) {
        ASSERT_TRUE(succeeded(run({"tone.wav", "-c", "c.wav", "-s", "s.wav", "-m", "m.wav", "--center-level", "-inf",
                                   "--bass-cutoff", c.cutoff, "-f", "-q"})))
            << c.cutoff;
        const AudioData center = readAudio(path("c.wav")), sides = readAudio(path("s.wav"));
        const AudioData mix = readAudio(path("m.wav"));
        // The fade-in and the last 8192 frames are left out of the tone checks, which end at frame
        // 51808.
        const int64_t from = kFadeInFrames, to = toneFrames - 8192;
        // With the cutoff at 200 the 150 Hz tone lies below it, so the sides must hold the tone
        // and the center be near silent; at 100 the roles swap.
        const std::vector<int32_t>& silent = c.toneInSides ? center.words : sides.words;
        const std::vector<int32_t>& full = c.toneInSides ? sides.words : center.words;
        EXPECT_LE(maxStep(silent, 16, from, to), 4) << c.cutoff;
        EXPECT_LE(maxStepDifference(full, tone, 16, from, to), 4) << c.cutoff;
        // The center is at -inf, so the mix is the sides alone and must match s.wav over its whole
        // length, edges included.
        EXPECT_TRUE(mix.words == sides.words) << "the mix has the same boundary, " << c.cutoff;
    }
    // The default cutoff is 200 Hz: -b alone is --bass-cutoff 200.
    ASSERT_TRUE(succeeded(run({"tone.wav", "-c", "c200.wav", "-b", "-q"})));
    ASSERT_TRUE(succeeded(run({"tone.wav", "-c", "cb.wav", "--bass-cutoff", "200", "-q"})));
    EXPECT_TRUE(readAudio(path("c200.wav")).words == readAudio(path("cb.wav")).words);
}

// The mask's options: spelled at their defaults they change no bit, --band
// 200: is -b, and set they change the outputs, the same in every output of
// the one pass (the sides are the input minus that center).
TEST_F(Mix, MaskOptionsAtTheirDefaultsChangeNothingAndSetChangeEveryOutput) {
    ASSERT_TRUE(succeeded(run({"in.wav", "-c", "c.wav", "-s", "s.wav", "-q"})));
    ASSERT_TRUE(succeeded(run({"in.wav", "-c", "cb.wav", "-b", "-q"})));
    struct Case {
        // options[1], the first value, names the case in failure messages, so each list needs at
        // least two entries.
        std::vector<std::string> options;
        const char* same;  // the plain run's center it equals, or null: differs from c.wav
    };
    const Case cases[] = {
        {{"--position", "0", "--width", "1", "--band", "0:20000"}, "c.wav"},
        {{"--band", "200:"}, "cb.wav"},
        {{"--position", "-0.3"}, nullptr},
        {{"--width", "0.5"}, nullptr},
        {{"--band", "150:6000", "-j", "3"}, nullptr},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"in.wav", "-c", "mc.wav", "-s", "ms.wav", "-m", "mm.wav", "-f", "-q",
                                         "--sides-level", "-inf"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ASSERT_TRUE(succeeded(run(args))) << c.options[1];
        const std::vector<int32_t> center = readAudio(path("mc.wav")).words;
        EXPECT_TRUE(readAudio(path("mm.wav")).words == center) << c.options[1];  // the center alone
        if (c.same) {
            EXPECT_TRUE(center == readAudio(path(c.same)).words) << c.options[1];
        } else {
            EXPECT_FALSE(center == readAudio(path("c.wav")).words) << c.options[1];
            // The two parts must still add up to the input, so a center that changed requires
            // sides that changed too.
            EXPECT_FALSE(readAudio(path("ms.wav")).words == readAudio(path("s.wav")).words) << c.options[1];
        }
    }
}

}  // namespace
