// Every output is as long as the input and frame k of it belongs to input
// frame k, whatever the effect's latency and whatever the host buffer size.
#include <sndfile.h>

#include "cli_fixture.h"

namespace {

// Compared with the whole format word read back, so container and sample encoding are both
// checked.
constexpr int kPcm16Wav = SF_FORMAT_WAV | SF_FORMAT_PCM_16;

using Alignment = CliTest;

// The lengths go from a single frame to one frame either side of 8192, where a block boundary
// could lose or add frames. Each round writes over the files of the round before, which is why
// --force is passed.
TEST_F(Alignment, OutputsHaveTheInputsLengthAndRate) {
    for (int64_t frames : {1, 1000, 8191, 8192, 8193, 20001}) {
        writeAudio(path("in.wav"), kPcm16Wav, 32000, 2, toWidth(mixedStereo(frames, 32000, 3), 16));
        ASSERT_TRUE(succeeded(run({"in.wav", "-c", "c.wav", "-s", "s.wav", "-v", "v.wav", "--force", "-q"}))) << frames;
        for (const char* name : {"c.wav", "s.wav", "v.wav"}) {
            const AudioData out = readAudio(path(name));
            EXPECT_EQ(out.frames, frames) << name;
            EXPECT_EQ(out.sampleRate, 32000) << name;
            EXPECT_EQ(out.channels, 2) << name;
            EXPECT_EQ(out.format, kPcm16Wav) << name;
        }
    }
}

TEST_F(Alignment, CenterPlusSidesRebuildTheInput) {
    // Any shift between the outputs and the input would leave a large residue.
    const int64_t frames = 30011;
    const std::vector<int32_t> input = toWidth(mixedStereo(frames, 44100, 11), 16);
    writeAudio(path("in.wav"), kPcm16Wav, 44100, 2, input);
    const SplitResult out = split("in.wav");
    ASSERT_TRUE(succeeded(out.run));
    const AudioData& center = out.center;
    const AudioData& sides = out.sides;
    ASSERT_EQ(center.frames, frames);
    ASSERT_EQ(sides.frames, frames);
    std::vector<int32_t> sum(input.size());
    // The parts are added as full 32-bit words, and the comparison then gets 16 as its width. Both
    // parts were written at 16 bits and carry their own rounding, so a difference of up to 2 is
    // accepted. The first kFadeInFrames frames are left out.
    for (std::size_t i = 0; i < sum.size(); ++i) sum[i] = center.words[i] + sides.words[i];
    EXPECT_LE(maxStepDifference(sum, input, 16, kFadeInFrames, frames), 2);
    // Both parts carry real signal, so the sum is not trivially the input.
    EXPECT_GT(maxStep(center.words, 16, kFadeInFrames, frames), 3000);
    EXPECT_GT(maxStep(sides.words, 16, kFadeInFrames, frames), 3000);
}

TEST_F(Alignment, VocalRemoverHasNoDelay) {
    const int64_t frames = 5000;
    const std::vector<int32_t> input = toWidth(mixedStereo(frames, 44100, 5), 16);
    writeAudio(path("in.wav"), kPcm16Wav, 44100, 2, input);
    ASSERT_TRUE(succeeded(run({"in.wav", "--vocal-remover", "v.wav", "-q"})));
    const AudioData out = readAudio(path("v.wav"));
    ASSERT_EQ(out.frames, frames);
    // Checked from frame 0, with no fade-in left out, so even a delay of one frame shows up at
    // once.
    for (int64_t i = 0; i < frames; ++i) {
        // Half the difference, rounded down at 16 bits.
        const int64_t half = ((int64_t(input[2 * i]) - input[2 * i + 1]) >> 16) >> 1;
        // A 16-bit sample sits in the upper half of its word, hence the shift by 16. The
        // difference is taken in 64 bits because two 32-bit words can differ by more than 32 bits
        // hold. With samples 5 and 2 the half is 1; with 2 and 5 it is -2, since the shift rounds
        // down, not towards zero.
        ASSERT_EQ(out.words[2 * i] >> 16, half) << "frame " << i;
        ASSERT_EQ(out.words[2 * i + 1], out.words[2 * i]) << "frame " << i;
    }
}

TEST_F(Alignment, HostBufferSizeDoesNotChangeAnyOutput) {
    writeAudio(path("in.wav"), kPcm16Wav, 44100, 2, toWidth(mixedStereo(25003, 44100, 9), 16));
    // The empty string stands for no --buffer option, so the tool's default gives the reference
    // the other sizes must match bit for bit. 577 is no power of two, and 32768 is larger than the
    // input's 25003 frames.
    const std::vector<std::string> buffers = {"", "1", "577", "4096", "32768"};
    std::vector<std::vector<int32_t>> first;
    for (const std::string& buffer : buffers) {
        std::vector<std::string> args = {"in.wav", "-c", "c.wav", "-s", "s.wav", "-v", "v.wav", "-f", "-q"};
        if (!buffer.empty()) args.insert(args.end(), {"--buffer", buffer});
        ASSERT_TRUE(succeeded(run(args))) << buffer;
        std::vector<std::vector<int32_t>> outputs;
        for (const char* name : {"c.wav", "s.wav", "v.wav"}) outputs.push_back(readAudio(path(name)).words);
        // Only the first round finds this empty; it stores its outputs and has nothing to compare.
        if (first.empty()) {
            first = outputs;
            continue;
        }
        for (std::size_t k = 0; k < outputs.size(); ++k)
            EXPECT_TRUE(outputs[k] == first[k]) << "output " << k << " differs with --buffer " << buffer;
    }
    // The bass variants come from other modules, with the same independence.
    for (const char* buffer : {"1024", "333"}) {
        ASSERT_TRUE(succeeded(run({"in.wav", "-c", "cb.wav", "-s", "sb.wav", "-b", "-f", "-q", "--buffer", buffer})));
        const std::vector<int32_t> c = readAudio(path("cb.wav")).words;
        const std::vector<int32_t> s = readAudio(path("sb.wav")).words;
        // The loop above leaves three outputs here. The 1024 run appends its two as entries 3 and
        // 4, and the 333 run, finding five, compares with them. Another output in the loop above
        // would shift these indices.
        if (first.size() == 3) {
            first.push_back(c);
            first.push_back(s);
        } else {
            EXPECT_TRUE(c == first[3] && s == first[4]) << "bass variants differ with --buffer " << buffer;
        }
    }
}

}  // namespace
