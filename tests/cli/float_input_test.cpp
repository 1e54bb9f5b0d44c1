// Float input stays float: it runs through the engine's float scale (as the
// Linux plug-ins' float driver does), nothing is clipped above full scale or
// quantised, float files come out as float files, and a NaN or infinity in
// the input is taken as silence (with a warning) instead of spoiling the
// windows around it.
#include <sndfile.h>

#include <cmath>

#include "cli_fixture.h"
#include "support/started_engine.h"

namespace {

constexpr int kFloatWav = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
constexpr int kRate = 44100;

// A tone of `peak` on both channels plus a part of its own on each side,
// as floats of full scale 1.0; above full scale when peak > 1.
std::vector<double> loudStereo(int64_t frames, double peak) {
    std::vector<double> samples(std::size_t(frames) * 2);
    const double kPi = 3.14159265358979323846;
    for (int64_t i = 0; i < frames; ++i) {
        const double ramp = std::min(1.0, std::min(double(i), double(frames - 1 - i)) / 4096.0);
        const double common = peak * ramp * std::sin(2 * kPi * 441.0 * double(i) / kRate);
        const double side = 0.3 * ramp * std::sin(2 * kPi * 1234.5 * double(i) / kRate);
        // Through a volatile float: g++ 12's -O2 vectorizer drops the
        // rounding of double(float(x)) in this loop.
        volatile float left = float(common + side), right = float(common - side);
        samples[std::size_t(2 * i)] = left;
        samples[std::size_t(2 * i + 1)] = right;
    }
    return samples;
}

// The engine's float driver (the Linux plug-ins' path) over the same input,
// with its constant latency taken out.
std::vector<double> floatDriver(const std::vector<double>& samples, bool outputCenter) {
    const int frames = int(samples.size() / 2);
    std::vector<float> left(std::size_t(frames) + kEngineLatency, 0.0f), right(left.size(), 0.0f);
    for (int i = 0; i < frames; ++i) left[std::size_t(i)] = float(samples[std::size_t(2 * i)]),
                                     right[std::size_t(i)] = float(samples[std::size_t(2 * i + 1)]);
    StartedEngine state = startEngine(kRate, outputCenter, false);
    engineReserveBlocks(*state, kFloatStreamBlocks);
    std::vector<float> outLeft(left.size()), outRight(left.size());
    engineProcessFloat(*state, FloatAudio{left.data(), right.data(), outLeft.data(), outRight.data()}, int(left.size()));
    std::vector<double> out(samples.size());
    for (int i = 0; i < frames; ++i) out[std::size_t(2 * i)] = outLeft[std::size_t(i + kEngineLatency)],
                                    out[std::size_t(2 * i + 1)] = outRight[std::size_t(i + kEngineLatency)];
    return out;
}

double peakOf(const std::vector<double>& samples) {
    double peak = 0;
    for (double x : samples) peak = std::max(peak, std::fabs(x));
    return peak;
}

using FloatInput = CliTest;

TEST_F(FloatInput, AboveFullScaleNothingIsClippedAndTheFloatDriverIsMatched) {
    const int64_t frames = 150001;  // two segments
    const std::vector<double> input = loudStereo(frames, 2.5);
    writeAudioFloats(path("in.wav"), kFloatWav, kRate, 2, input);
    for (const char* jobs : {"1", "4"}) {
        ASSERT_TRUE(succeeded(
            run({"in.wav", "-c", "c.wav", "-s", "s.wav", "-v", "v.wav", "-f", "-q", "-j", jobs, "--mask", "classic"})));
        const AudioData center = readAudioFloats(path("c.wav"));
        const AudioData sides = readAudioFloats(path("s.wav"));
        const AudioData vocal = readAudioFloats(path("v.wav"));
        EXPECT_EQ(center.format, kFloatWav);
        EXPECT_GT(peakOf(center.floats), 2.4) << "the center above full scale is kept";
        EXPECT_GT(peakOf(sides.floats), 1.0) << "the sides keep the start, before the center fades in";
        EXPECT_TRUE(center.floats == floatDriver(input, true)) << jobs;
        EXPECT_TRUE(sides.floats == floatDriver(input, false)) << jobs;
        for (std::size_t i = 0; i < input.size(); i += 2) {
            const double expected = double(float((input[i] - input[i + 1]) * 0.5));
            ASSERT_EQ(vocal.floats[i], expected) << i / 2;
            ASSERT_EQ(vocal.floats[i + 1], expected) << i / 2;
        }
    }
}

TEST_F(FloatInput, FloatInputToIntegerOutputRoundsAndSaturatesAtTheWidth) {
    const std::vector<double> input = loudStereo(20000, 2.5);
    writeAudioFloats(path("in.wav"), kFloatWav, kRate, 2, input);
    ASSERT_TRUE(succeeded(run({"in.wav", "-v", "v.wav", "--bits", "16", "-q"})));
    const AudioData vocal = readAudio(path("v.wav"));
    EXPECT_EQ(vocal.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    for (std::size_t i = 0; i < input.size(); i += 2) {
        const double x = (input[i] - input[i + 1]) * 0.5 * 32768.0;  // within full scale: no saturation
        const double rounded = x > 0 ? std::floor(x * 65536.0 + 0.5) : std::ceil(x * 65536.0 - 0.5);
        ASSERT_EQ(vocal.words[i] >> 16, int32_t(std::floor(rounded / 65536.0))) << i / 2;
    }
}

TEST_F(FloatInput, NonFiniteSamplesAreTakenAsSilenceWithAWarning) {
    const int64_t frames = 60000;
    std::vector<double> clean = loudStereo(frames, 0.8);
    struct Bad {
        int64_t frame;
        int channel;
        double value;
    };
    const Bad bad[] = {{5000, 0, NAN}, {20000, 1, INFINITY}, {20001, 0, -INFINITY}, {59999, 1, NAN}};
    std::vector<double> dirty = clean;
    for (const Bad& b : bad) {
        dirty[std::size_t(2 * b.frame + b.channel)] = b.value;
        clean[std::size_t(2 * b.frame + b.channel)] = 0.0;
    }
    writeAudioFloats(path("dirty.wav"), kFloatWav, kRate, 2, dirty);
    writeAudioFloats(path("clean.wav"), kFloatWav, kRate, 2, clean);
    const RunResult r = run({"dirty.wav", "-c", "c.wav", "-m", "m.wav", "--sides-level", "-6", "-j", "3"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("midsplit: warning: 'dirty.wav' has 4 samples that are NaN or infinite; they were taken "
                         "as silence"),
              std::string::npos)
        << r.err;
    ASSERT_TRUE(succeeded(run({"clean.wav", "-c", "c0.wav", "-m", "m0.wav", "--sides-level", "-6", "-q"})));
    for (const char* name : {"c.wav", "m.wav"}) {
        const AudioData out = readAudioFloats(path(name));
        for (double x : out.floats) ASSERT_TRUE(std::isfinite(x)) << name;
        EXPECT_TRUE(out.floats == readAudioFloats(path(std::string(name).insert(1, "0"))).floats) << name;
    }
}

}  // namespace
