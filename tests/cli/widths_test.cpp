// Every sample width a file can have reaches the plug-in at that width and
// comes back in the same format: the vocal remover bit-exactly, the center
// of a pure-center tone within a few steps of that width.
#include <sndfile.h>

#include <cmath>
#include <cstring>

#include "cli_fixture.h"

namespace {

struct WidthCase {
    const char* name;
    int format;
    int bits;
    int sampleRate;
    int64_t centerSteps;  // how far the center of a pure tone may stray, in steps of the width
};

// At 32 bits a step is 2^-31 of full scale, finer than the engine's doubles
// keep a tone through three transforms (about 1e-8 of full scale).
constexpr WidthCase kIntegerWidths[] = {
    {"in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 8, 22050, 3},
    {"in.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_S8, 8, 44100, 3},
    {"in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16, 48000, 3},
    {"in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 16, 44100, 3},
    {"in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 24, 96000, 3},
    {"in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 24, 44100, 3},
    {"in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 32, 44100, 64},
    {"in.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_32, 32, 8000, 64},
};

// Random words of `bits` width, full scale, both extremes included.
std::vector<int32_t> randomWords(int64_t frames, int bits, uint32_t seed) {
    std::vector<int32_t> words(std::size_t(frames) * 2);
    for (int32_t& w : words) w = int32_t(seed = seed * 1664525u + 1013904223u);
    const int32_t extremes[][2] = {{INT32_MAX, INT32_MIN}, {INT32_MIN, INT32_MAX}, {INT32_MAX, INT32_MAX},
                                   {INT32_MIN, 0}, {0, INT32_MIN}, {0, 0}};
    for (int k = 0; k < 6; ++k) words[2 * k] = extremes[k][0], words[2 * k + 1] = extremes[k][1];
    return toWidth(words, bits);
}

// Half the channel difference as the plug-in computes it: rounded half away
// from zero at 32 bits, saturated, then floored to the width.
int32_t halfDifference(int32_t left, int32_t right, int bits) {
    const double y = (double(left) - double(right)) * 0.5;
    const double rounded = y > 0 ? std::min(y, 2147483647.0) + 0.5 : std::max(y, -2147483648.0) - 0.5;
    const uint32_t word = uint32_t(int32_t(int64_t(rounded)));
    const uint32_t mask = bits == 32 ? 0xFFFFFFFFu : ~((1u << (32 - bits)) - 1u);
    return int32_t(word & mask);
}

using Widths = CliTest;

TEST_F(Widths, VocalRemoverIsBitExactAtEveryWidth) {
    for (const WidthCase& c : kIntegerWidths) {
        SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(c.bits) + " bits");
        const std::vector<int32_t> input = randomWords(3000, c.bits, 17u + c.bits);
        writeAudio(path(c.name), c.format, c.sampleRate, 2, input);
        const std::string out = std::string("v.") + (std::strrchr(c.name, '.') + 1);
        ASSERT_TRUE(succeeded(run({c.name, "-v", out, "-f", "-q", "--buffer", "1000"})));
        const AudioData result = readAudio(path(out));
        EXPECT_EQ(result.format, c.format);
        EXPECT_EQ(result.sampleRate, c.sampleRate);
        ASSERT_EQ(result.frames, 3000);
        int mismatches = 0;
        for (int64_t i = 0; i < 3000 && mismatches < 5; ++i) {
            const int32_t expected = halfDifference(input[2 * i], input[2 * i + 1], c.bits);
            if (result.words[2 * i] != expected || result.words[2 * i + 1] != expected) {
                ADD_FAILURE() << "frame " << i << ": (" << input[2 * i] << ", " << input[2 * i + 1] << ") gave ("
                              << result.words[2 * i] << ", " << result.words[2 * i + 1] << "), expected "
                              << expected;
                ++mismatches;
            }
        }
    }
}

TEST_F(Widths, PureCenterToneAtEveryWidth) {
    for (const WidthCase& c : kIntegerWidths) {
        SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(c.bits) + " bits");
        const int64_t frames = 20000;
        const std::vector<int32_t> tone = toWidth(centerTone(frames, 997.0, c.sampleRate, 0.7), c.bits);
        writeAudio(path(c.name), c.format, c.sampleRate, 2, tone);
        const SplitResult out = split(c.name, std::strrchr(c.name, '.'));
        ASSERT_TRUE(succeeded(out.run));
        const AudioData& center = out.center;
        const AudioData& sides = out.sides;
        EXPECT_EQ(center.format, c.format);
        EXPECT_EQ(sides.format, c.format);
        ASSERT_EQ(center.frames, frames);
        ASSERT_EQ(sides.frames, frames);
        // The tail is the effect's answer to the silence fed after the input:
        // at 8 bits, a zero fed as 0 instead of 128 would ring at full scale here.
        EXPECT_LE(maxStep(sides.words, c.bits, kFadeInFrames, frames), c.centerSteps);
        EXPECT_LE(maxStepDifference(center.words, tone, c.bits, kFadeInFrames, frames), c.centerSteps);
    }
}

TEST_F(Widths, FloatFilesGoThroughThirtyTwoBitsAndStayFloat) {
    const int64_t frames = 16000;
    for (int sub : {SF_FORMAT_FLOAT, SF_FORMAT_DOUBLE}) {
        SCOPED_TRACE(sub == SF_FORMAT_FLOAT ? "float" : "double");
        std::vector<double> input(std::size_t(frames) * 2);
        uint32_t seed = 99;
        for (double& x : input) x = (double(seed = seed * 1664525u + 1013904223u) / 4294967296.0 - 0.5) * 1.8;
        writeAudioFloats(path("f.wav"), SF_FORMAT_WAV | sub, 44100, 2, input);
        const std::vector<double> stored = readAudioFloats(path("f.wav")).floats;
        ASSERT_TRUE(succeeded(run({"f.wav", "-v", "v.wav", "-f", "-q"})));
        const AudioData removed = readAudioFloats(path("v.wav"));
        EXPECT_EQ(removed.format, SF_FORMAT_WAV | sub);
        ASSERT_EQ(removed.frames, frames);
        double worst = 0;
        for (int64_t i = 0; i < frames; ++i) {
            const double expected = (stored[2 * i] - stored[2 * i + 1]) * 0.5;
            worst = std::max(worst, std::fabs(removed.floats[2 * i] - expected));
            worst = std::max(worst, std::fabs(removed.floats[2 * i + 1] - expected));
        }
        EXPECT_LT(worst, 1e-7);

        // The center of a float tone: the tone itself, finer than 16 bits could say.
        std::vector<double> tone(std::size_t(frames) * 2);
        const std::vector<int32_t> toneWords = centerTone(frames, 1000.0, 44100, 0.6);
        for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = double(toneWords[i]) / 2147483648.0;
        writeAudioFloats(path("t.wav"), SF_FORMAT_WAV | sub, 44100, 2, tone);
        const std::vector<double> storedTone = readAudioFloats(path("t.wav")).floats;
        const SplitResult out = split("t.wav", ".wav", {}, true);
        ASSERT_TRUE(succeeded(out.run));
        const AudioData& center = out.center;
        const AudioData& sides = out.sides;
        double centerError = 0, sidesPeak = 0;
        for (int64_t i = 2 * kFadeInFrames; i < 2 * frames; ++i) {
            centerError = std::max(centerError, std::fabs(center.floats[i] - storedTone[i]));
            sidesPeak = std::max(sidesPeak, std::fabs(sides.floats[i]));
        }
        EXPECT_LT(centerError, 1e-6);
        EXPECT_LT(sidesPeak, 1e-6);
    }
}

TEST_F(Widths, WiderOutputKeepsWhatTheNarrowRunGives) {
    // A 16-bit file written as 24-bit: the plug-in runs at 24 bits, and the
    // extra bits only refine the 16-bit result, whose steps stay the same
    // (the player's words: truncated; the clean mask's rounding is
    // rounding_test.cpp's).
    writeAudio(path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, toWidth(mixedStereo(12000, 44100, 4), 16));
    ASSERT_TRUE(succeeded(run({"in.wav", "-c", "c16.wav", "-q", "--mask", "classic"})));
    ASSERT_TRUE(succeeded(run({"in.wav", "-c", "c24.wav", "--bits", "24", "-q", "--mask", "classic"})));
    ASSERT_TRUE(succeeded(run({"in.wav", "-c", "c24.flac", "--bits", "24", "-q", "--mask", "classic"})));
    const AudioData narrow = readAudio(path("c16.wav"));
    const AudioData wide = readAudio(path("c24.wav"));
    EXPECT_EQ(wide.format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    EXPECT_EQ(readAudio(path("c24.flac")).format, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
    EXPECT_TRUE(readAudio(path("c24.flac")).words == wide.words);
    ASSERT_EQ(wide.frames, narrow.frames);
    EXPECT_TRUE(toWidth(wide.words, 16) == narrow.words);
    bool refined = false;
    for (int32_t w : wide.words) refined = refined || (w & 0xFF00) != 0;
    EXPECT_TRUE(refined) << "the 24-bit output has no bits below 16";
}

}  // namespace

namespace {

TEST_F(Widths, LossyFilesAreReadAsFloatsAndWrittenBack) {
    // Ogg Vorbis and MP3 carry no sample width: decoded as floats, written
    // back in the same codec or as 16-bit WAV, as ffmpeg and sox decode them.
    const std::vector<int32_t> tone = centerTone(30000, 440.0, 44100, 0.5);
    std::vector<double> floats(tone.size());
    for (std::size_t i = 0; i < tone.size(); ++i) floats[i] = double(tone[i]) / 2147483648.0;
    const std::pair<const char*, int> lossy[] = {{"in.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
                                                 {"in.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III}};
    for (const auto& [name, format] : lossy) {
        SCOPED_TRACE(name);
        writeAudioFloats(path(name), format, 44100, 2, floats);
        const AudioData input = readAudioFloats(path(name));
        const std::string same = std::string("c") + std::strrchr(name, '.');
        ASSERT_TRUE(succeeded(run({name, "-c", same, "-s", "s.wav", "-f", "-q"})));
        const AudioData center = readAudioFloats(path(same));
        const AudioData sides = readAudioFloats(path("s.wav"));
        EXPECT_EQ(center.format, format);
        EXPECT_EQ(sides.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        EXPECT_EQ(sides.frames, input.frames);
        double sidesPeak = 0, inputPeak = 0;
        for (int64_t i = 2 * kFadeInFrames; i < 2 * sides.frames; ++i) {
            sidesPeak = std::max(sidesPeak, std::fabs(sides.floats[i]));
            inputPeak = std::max(inputPeak, std::fabs(input.floats[i]));
        }
        EXPECT_GT(inputPeak, 0.3);
        EXPECT_LT(sidesPeak, 1e-3) << "the decoded channels are alike, so the sides are near silence";
    }
}

}  // namespace
