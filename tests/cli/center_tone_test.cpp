// A tone identical on both channels is all center: after the fade-in the
// sides come out silent and the center gives the tone back. Below
// 200 Hz the "Bass to Sides" variants move it to the sides instead.
#include <sndfile.h>

#include "cli_fixture.h"

namespace {

constexpr int kPcm16Wav = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
constexpr int64_t kFrames = 3 * 44100;

using CenterTone = CliTest;

TEST_F(CenterTone, SidesSilentAndCenterEqualsInput) {
    const std::vector<int32_t> tone = toWidth(centerTone(kFrames, 1000.0, 44100, 0.5), 16);
    writeAudio(path("tone.wav"), kPcm16Wav, 44100, 2, tone);
    const SplitResult out = split("tone.wav");
    ASSERT_TRUE(succeeded(out.run));
    const AudioData& center = out.center;
    const AudioData& sides = out.sides;
    ASSERT_EQ(center.frames, kFrames);
    ASSERT_EQ(sides.frames, kFrames);
    EXPECT_LE(maxStep(sides.words, 16, kFadeInFrames, kFrames), 2);
    EXPECT_LE(maxStepDifference(center.words, tone, 16, kFadeInFrames, kFrames), 3);
}

TEST_F(CenterTone, ToneStartingLateIsFoundAtItsOwnFrames) {
    // Silence, then the tone from frame 20000: the center must be silent
    // before it and follow it sample for sample after.
    const int64_t start = 20000;
    const std::vector<int32_t> tone = toWidth(centerTone(kFrames, 1000.0, 44100, 0.5, start), 16);
    writeAudio(path("late.wav"), kPcm16Wav, 44100, 2, tone);
    ASSERT_TRUE(succeeded(run({"late.wav", "--center", "c.wav", "-q", "--buffer", "700"})));
    const AudioData center = readAudio(path("c.wav"));
    ASSERT_EQ(center.frames, kFrames);
    EXPECT_LE(maxStep(center.words, 16, 0, start - 8192), 0);
    EXPECT_LE(maxStepDifference(center.words, tone, 16, kFadeInFrames, kFrames), 3);
}

struct BassCase {
    double hz;
    bool bassToSides;
    bool inCenter;  // true: the center carries the tone, the sides are silent
};

TEST_F(CenterTone, BassToSidesMovesOnlyLowTonesToTheSides) {
    const BassCase cases[] = {
        {1000.0, false, true},
        {1000.0, true, true},
        {80.0, false, true},
        {80.0, true, false},
    };
    for (const BassCase& c : cases) {
        const std::vector<int32_t> tone = toWidth(centerTone(kFrames, c.hz, 44100, 0.5), 16);
        writeAudio(path("tone.wav"), kPcm16Wav, 44100, 2, tone);
        const SplitResult out = split("tone.wav", ".wav", c.bassToSides ? std::vector<std::string>{"-b"}
                                                                        : std::vector<std::string>{});
        ASSERT_TRUE(succeeded(out.run));
        const AudioData& full = c.inCenter ? out.center : out.sides;
        const AudioData& empty = c.inCenter ? out.sides : out.center;
        EXPECT_LE(maxStep(empty.words, 16, kFadeInFrames, kFrames), 3) << c.hz << " Hz, bass " << c.bassToSides;
        EXPECT_LE(maxStepDifference(full.words, tone, 16, kFadeInFrames, kFrames), 3)
            << c.hz << " Hz, bass " << c.bassToSides;
    }
}

}  // namespace
