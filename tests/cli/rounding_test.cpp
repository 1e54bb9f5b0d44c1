// Integer outputs outside the player's arithmetic: rounded at their width,
// the sides the input minus the written center (stems of the input's width
// sum back to it exactly), TPDF dither for a narrower width.
#include <sndfile.h>

#include <cmath>

#include "cli_fixture.h"

namespace {

using Rounding = CliTest;

// Each output's samples in steps of its width, and the float run's.
std::vector<double> steps(const AudioData& a, int bits) {
    std::vector<double> out(a.words.size());
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = std::ldexp(double(a.words[i]), bits - 32);
    return out;
}

struct Error {
    double mean = 0.0, largest = 0.0;
    long differing = 0;
};

// The integer output against the float one, in steps of the width.
Error errorOf(const std::vector<double>& integer, const AudioData& floats, int bits) {
    Error e;
    for (std::size_t i = 0; i < integer.size(); ++i) {
        const double d = integer[i] - std::ldexp(floats.floats[i], bits - 1);
        e.mean += d;
        e.largest = std::max(e.largest, std::fabs(d));
        e.differing += std::fabs(d) > 0.5 + 1e-9;
    }
    e.mean /= double(integer.size());
    return e;
}

TEST_F(Rounding, StemsOfTheInputsWidthSumBackAndAreRounded) {
    const int64_t frames = 40001;
    for (const int bits : {16, 24, 8}) {
        SCOPED_TRACE(std::to_string(bits) + " bits");
        const int format = SF_FORMAT_WAV | (bits == 16 ? SF_FORMAT_PCM_16 : bits == 24 ? SF_FORMAT_PCM_24 : SF_FORMAT_PCM_U8);
        const std::vector<int32_t> input = toWidth(mixedStereo(frames, 44100, 21), bits);
        writeAudio(path("in.wav"), format, 44100, 2, input);
        ASSERT_TRUE(succeeded(run({"in.wav", "-c", "c.wav", "-s", "s.wav", "-f", "-q", "-j", "3"})));
        ASSERT_TRUE(succeeded(run({"in.wav", "-c", "cf.wav", "-s", "sf.wav", "--bits", "float", "-f", "-q"})));
        const AudioData c = readAudio(path("c.wav")), s = readAudio(path("s.wav"));
        long off = 0;
        for (std::size_t i = 0; i < input.size(); ++i) off += int64_t(c.words[i]) + s.words[i] != input[i];
        EXPECT_EQ(off, 0) << "center + sides differ from the input";
        // Rounded, not truncated: within half a step of the float output, no bias.
        for (const auto& [out, floats] : {std::pair{&c, "cf.wav"}, std::pair{&s, "sf.wav"}}) {
            const Error e = errorOf(steps(*out, bits), readAudioFloats(path(floats)), bits);
            EXPECT_LT(std::fabs(e.mean), 0.05) << floats;
            // The sides are the input's samples minus the center's: within a step.
            EXPECT_LE(e.largest, out == &c ? 0.5 + 1e-9 : 1.0 + 1e-9) << floats;
        }
    }
}

TEST_F(Rounding, NarrowerOutputsRoundAndDitherReproducibly) {
    const int64_t frames = 40001;
    writeAudio(path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_24, 48000, 2, toWidth(mixedStereo(frames, 48000, 22), 24));
    const std::vector<std::string> plain = {"in.wav", "-c", "c.wav", "-s", "s.wav", "--bits", "16", "-f", "-q"};
    std::vector<std::string> dithered = plain;
    dithered.push_back("--dither");
    ASSERT_TRUE(succeeded(run({"in.wav", "-c", "cf.wav", "--bits", "float", "-f", "-q"})));
    const AudioData floats = readAudioFloats(path("cf.wav"));
    ASSERT_TRUE(succeeded(run(plain)));
    const Error rounded = errorOf(steps(readAudio(path("c.wav")), 16), floats, 16);
    EXPECT_LE(rounded.largest, 0.5 + 1e-9);
    EXPECT_LT(std::fabs(rounded.mean), 0.05);
    // Dither: up to a step and a half off, unbiased, on most samples a
    // different step than rounding alone; the same bytes for any job count.
    std::vector<std::vector<int32_t>> runs;
    for (const char* jobs : {"1", "4"}) {
        std::vector<std::string> args = dithered;
        args.insert(args.end(), {"-j", jobs});
        ASSERT_TRUE(succeeded(run(args)));
        runs.push_back(readAudio(path("c.wav")).words);
    }
    EXPECT_TRUE(runs[0] == runs[1]);
    AudioData c;
    c.words = runs[0];
    const Error e = errorOf(steps(c, 16), floats, 16);
    EXPECT_LE(e.largest, 1.5 + 1e-9);
    EXPECT_LT(std::fabs(e.mean), 0.05);
    EXPECT_GT(e.differing, long(c.words.size()) / 4);
    // Refusals: the player's words take no dither.
    EXPECT_EQ(run({"in.wav", "-c", "c.wav", "--dither", "--mask", "classic", "-f", "-q"}).exitCode, 2);
}

}  // namespace

namespace {

using FileEdges = CliTest;

// A file that starts (and ends) on a centered voice-like tone keeps it in
// the center from its first frame: the engine sees the file's own edges,
// not a stream's silence; the classic mask keeps the player's fade-in.
TEST_F(FileEdges, AFileThatStartsOnAVoiceKeepsItInTheCenter) {
    const int64_t frames = 44100;
    const std::vector<int32_t> input = toWidth(centerTone(frames, 330.0, 44100, 0.5, 0, 16), 24);
    writeAudio(path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_24, 44100, 2, input);
    auto levelDb = [&](const std::vector<double>& x, int64_t from, int64_t to) {
        double e = 0.0, r = 0.0;
        for (int64_t i = 2 * from; i < 2 * to; ++i) {
            e += x[std::size_t(i)] * x[std::size_t(i)];
            const double in = std::ldexp(double(input[std::size_t(i)]), -31);
            r += in * in;
        }
        return 10.0 * std::log10(e / r);
    };
    const int64_t first = 4410, last = frames - 4410;  // 100 ms at either end
    for (const char* jobs : {"1", "3"}) {
        ASSERT_TRUE(succeeded(run({"in.wav", "-c", "c.wav", "--bits", "float", "-f", "-q", "-j", jobs})));
        const AudioData c = readAudioFloats(path("c.wav"));
        EXPECT_NEAR(levelDb(c.floats, 0, first), 0.0, 1.0) << "the first 100 ms";
        EXPECT_NEAR(levelDb(c.floats, last, frames), 0.0, 1.0) << "the last 100 ms";
    }
    ASSERT_TRUE(succeeded(run({"in.wav", "-c", "c.wav", "--bits", "float", "-f", "-q", "--mask", "classic"})));
    EXPECT_LT(levelDb(readAudioFloats(path("c.wav")).floats, 0, first), -6.0) << "the classic mask's fade";
}

}  // namespace
