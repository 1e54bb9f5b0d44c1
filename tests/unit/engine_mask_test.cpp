// What the mask's controls do: the position takes what is panned there, the
// width rejects what lies farther from it, the band sends what lies outside
// to the sides; their defaults change nothing, and a steered stretch of a
// stream leaves no trace once its windows are out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "unit/engine_fixture.h"
#include "unit/engine_random.h"

namespace {

constexpr int kRate = 44100;
constexpr int kHops = 12;
constexpr long kSettled = 4 * kHop;  // past the fade-in and the first full overlap

// Noise panned with the constant-power law at pan in -1 .. 1.
Signal pannedNoise(double pan, unsigned seed) {
    static std::vector<double> noise[4];
    std::vector<double>& values = noise[seed % 4];
    if (values.empty()) values = randomValues(kHops * kHop, seed, 20000.0);
    const double angle = (pan + 1.0) * 0.25 * kTestPi;
    const double gl = std::cos(angle), gr = std::sin(angle);
    return [&values, gl, gr](long t) {
        const double v = t < long(values.size()) ? values[t] : 0.0;
        return StereoFrame{gl * v, gr * v};
    };
}

// Tones of 8000 engine units at the given frequencies, panned the same way.
Signal pannedTones(double pan, std::vector<double> frequencies) {
    const double angle = (pan + 1.0) * 0.25 * kTestPi;
    const double gl = std::cos(angle), gr = std::sin(angle);
    return [frequencies, gl, gr](long t) {
        double v = 0.0;
        for (double f : frequencies) v += 8000.0 * std::sin(2.0 * kTestPi * f * double(t) / kRate);
        return StereoFrame{gl * v, gr * v};
    };
}

Signal sum(Signal a, Signal b) {
    return [a, b](long t) {
        const StereoFrame x = a(t), y = b(t);
        return StereoFrame{x.left + y.left, x.right + y.right};
    };
}

std::vector<StereoFrame> runWith(const EngineSettings& settings, const Signal& signal, int hops = kHops) {
    WindowDriver driver(settings.sampleRate, settings.outputCenter, settings.bassToSides);
    engineConfigure(*driver.state, settings);
    return driver.run(signal, hops);
}

EngineSettings maskSettings(double position, double width, double lowHz = 0.0, double highHz = 0.0) {
    EngineSettings s = engineSettings(kRate, true, false);
    s.position = position;
    s.width = width;
    s.bandLowHz = lowHz;
    s.bandHighHz = highHz;
    return s;
}

// Energy of out - expected over energy of expected, settled frames only.
double residual(const std::vector<StereoFrame>& out, const Signal& expected) {
    double error = 0.0, energy = 0.0;
    for (long t = kSettled; t < long(out.size()); ++t) {
        const StereoFrame e = expected(t);
        error += std::pow(out[t].left - e.left, 2) + std::pow(out[t].right - e.right, 2);
        energy += e.left * e.left + e.right * e.right;
    }
    return error / energy;
}

bool sameBits(const std::vector<StereoFrame>& a, const std::vector<StereoFrame>& b, size_t from) {
    return a.size() == b.size() &&
           std::memcmp(a.data() + from, b.data() + from, sizeof(StereoFrame) * (a.size() - from)) == 0;
}

TEST(EngineConfigure, PlacesTheBandFromBothCutoffsAndTheBassMode) {
    struct Case {
        int rate;
        bool bass;
        double lowHz, highHz;
        int first, end;
    };
    const Case cases[] = {
        {44100, false, 0.0, 0.0, 1, 4096},        // full band
        {44100, false, 200.0, 0.0, 37, 4096},     // the bass mode's bins
        {44100, true, 100.0, 0.0, 37, 4096},      // the higher low cutoff wins
        {44100, true, 1000.0, 6000.0, 186, 1115}, // 6000 / 5.383 = 1114.6
        {44100, false, 0.0, 30000.0, 1, 4096},    // past Nyquist: none
        {44100, false, 5000.0, 3000.0, 929, 929}, // empty
        {0, false, 200.0, 6000.0, 1, 4096},       // no rate: no cutoff bins
        {44100, false, NAN, NAN, 1, 4096},
    };
    StartedEngine state = startEngine(kRate, false, false);
    for (const Case& c : cases) {
        EngineSettings s = engineSettings(c.rate, false, c.bass);
        s.bandLowHz = c.lowHz;
        s.bandHighHz = c.highHz;
        engineConfigure(*state, s);
        EXPECT_EQ(state->firstCenterBin, c.first) << c.rate << " Hz, band " << c.lowHz << " - " << c.highHz;
        EXPECT_EQ(state->endCenterBin, c.end) << c.rate << " Hz, band " << c.lowHz << " - " << c.highHz;
    }
}

TEST(EngineConfigure, SteersOnlyOffTheDefaultsWithThePanLawsGains) {
    struct Case {
        double position, width;
        bool steered;
        double sumLeft, sumRight, gainLeft, gainRight, halfSlope;
    };
    const double c30 = std::cos(0.7 * 0.25 * kTestPi), s30 = std::sin(0.7 * 0.25 * kTestPi);
    const Case cases[] = {
        {0.0, 1.0, false, 1.0, 1.0, 1.0, 1.0, 0.5},
        {NAN, NAN, false, 1.0, 1.0, 1.0, 1.0, 0.5},
        {0.0, 0.0, false, 1.0, 1.0, 1.0, 1.0, 0.5},  // a zero-filled state's width
        {0.0, 0.5, true, 1.0, 1.0, 1.0, 1.0, 0.5 / std::tan(0.5 * 0.25 * kTestPi)},
        {-1.0, 1.0, true, 1.0, 0.0, 2.0, 0.0, 0.5},
        {3.0, 1.0, true, 0.0, 1.0, 0.0, 2.0, 0.5},
        {-0.3, 1.0, true, c30, s30, 2.0 * c30, 2.0 * s30, 0.5},
    };
    StartedEngine state = startEngine(kRate, true, false);
    for (const Case& c : cases) {
        engineConfigure(*state, maskSettings(c.position, c.width));
        const MaskSteering& m = state->steering;
        const std::string at = "position " + std::to_string(c.position) + ", width " + std::to_string(c.width);
        EXPECT_EQ(state->steered, c.steered) << at;
        EXPECT_NEAR(m.sumLeft, c.sumLeft, 1e-15) << at;
        EXPECT_NEAR(m.sumRight, c.sumRight, 1e-15) << at;
        EXPECT_NEAR(m.gainLeft, c.gainLeft, 1e-15) << at;
        EXPECT_NEAR(m.gainRight, c.gainRight, 1e-15) << at;
        EXPECT_NEAR(m.halfSlope, c.halfSlope, 1e-14) << at;
    }
}

// A source panned where the position points comes out whole (its own pan
// included; only the DC and Nyquist bins, never center, are missing), as a
// centered one does at the center; at the center the panned source is only
// partly taken.
TEST(MaskPosition, TakesWhatIsPannedThere) {
    for (double pan : {-0.3, 0.55, -1.0, 1.0}) {
        const Signal source = pannedNoise(pan, 1);
        const Signal centered = pannedNoise(0.0, 1);
        const double missing = residual(runWith(maskSettings(0.0, 1.0), centered), centered);
        EXPECT_LT(missing, 1e-4);
        EXPECT_NEAR(residual(runWith(maskSettings(pan, 1.0), source), source), missing, 1e-9) << pan;
        EXPECT_GT(residual(runWith(maskSettings(0.0, 1.0), source), source), 0.01) << pan;
    }
}

// Two sources in bins of their own: the one at the position is kept, the
// one farther from it than the width is rejected; a width past their
// distance takes some of both, as does the center.
TEST(MaskWidth, RejectsWhatLiesFartherThanTheWidth) {
    const Signal voice = pannedTones(-0.3, {500.0, 1500.0, 2500.0});
    const Signal mix = sum(voice, pannedTones(0.3, {1000.0, 2000.0, 3000.0}));
    EXPECT_LT(residual(runWith(maskSettings(-0.3, 0.5), mix), voice), 1e-6);
    EXPECT_GT(residual(runWith(maskSettings(-0.3, 1.5), mix), voice), 0.1);
    EXPECT_GT(residual(runWith(maskSettings(0.0, 1.0), mix), voice), 0.1);
}

// Outside the band the sides are the input; inside the center is the source.
TEST(MaskBand, SendsWhatLiesOutsideToTheSides) {
    const Signal low = centerTone(90.0, kRate, 20000.0), high = centerTone(9000.0, kRate, 20000.0);
    const Signal voice = centerTone(1000.0, kRate, 20000.0);
    const Signal mix = sum(sum(low, high), voice);
    EXPECT_LT(residual(runWith(maskSettings(0.0, 1.0, 300.0, 5000.0), mix), voice), 1e-6);
    EXPECT_LT(residual(runWith(maskSettings(0.0, 1.0), mix), mix), 1e-9);
}

// The player's bass modes are a low band cutoff at the bass cutoff: both ways
// of saying it give the same bits.
TEST(MaskBand, LowCutoffAtTheBassCutoffIsTheBassMode) {
    const Signal input = sum(pannedNoise(-0.6, 1), pannedNoise(0.0, 2));
    for (bool outputCenter : {true, false}) {
        EngineSettings bass = engineSettings(kRate, outputCenter, true);
        EngineSettings band = engineSettings(kRate, outputCenter, false);
        band.bandLowHz = kDefaultBassCutoffHz;
        EXPECT_TRUE(sameBits(runWith(bass, input), runWith(band, input), 0)) << outputCenter;
    }
}

// Steered for some hops, then back at the defaults: kOverlaps - 1 windows on,
// the stream is the default stream's bit for bit.
TEST(MaskPosition, LeavesNoTraceOnceItsWindowsAreOut) {
    const Signal input = sum(pannedNoise(-0.4, 1), pannedNoise(0.7, 2));
    constexpr int kSteeredFrom = 4, kSteeredTo = 7;  // hops run steered
    for (bool outputCenter : {true, false}) {
        const EngineSettings defaults = engineSettings(kRate, outputCenter, false);
        EngineSettings steered = defaults;
        steered.position = -0.4;
        steered.width = 0.6;
        WindowDriver driver(kRate, outputCenter, false);
        std::vector<StereoFrame> out;
        for (int hop = 0; hop < kHops; ++hop) {
            engineConfigure(*driver.state, hop >= kSteeredFrom && hop < kSteeredTo ? steered : defaults);
            driver.feedHop(input);
            driver.drain(out);
        }
        const std::vector<StereoFrame> plain = runWith(defaults, input);
        // Output hop h is window h's: the last steered window's hops end at kSteeredTo + kOverlaps - 1.
        const size_t clean = size_t(kSteeredTo + kOverlaps - 1 - kWarmupWindows) * kHop;
        EXPECT_TRUE(sameBits(out, plain, clean)) << outputCenter;
        EXPECT_FALSE(sameBits(out, plain, clean - kHop)) << outputCenter;
        EXPECT_EQ(driver.state->rightOverlapWindows, 0);
    }
}

// Moving a control mid-stream does not click: the windows in the overlap
// finish at their own settings and the synthesis windows cross-fade them,
// so no output step exceeds the tone's own largest step by more than a few
// per cent (a switch inside a window would step by up to the amplitude).
// The tone lies at +30 %, where each change moves how much of it is taken.
TEST(MaskControls, AChangeBetweenWindowsDoesNotClick) {
    constexpr double kAmplitude = 8000.0, kFrequency = 440.0;  // pannedTones' amplitude
    const Signal tone = pannedTones(0.3, {kFrequency});
    const double toneStep = kAmplitude * 2.0 * kTestPi * kFrequency / kRate;
    struct Change {
        const char* name;
        EngineSettings to;
    };
    const Change changes[] = {
        {"position to hard right", maskSettings(1.0, 1.0)},
        {"width to 5 %", maskSettings(0.0, 0.05)},
        {"band to 1 - 2 kHz", maskSettings(0.0, 1.0, 1000.0, 2000.0)},
    };
    for (const Change& c : changes) {
        for (bool outputCenter : {true, false}) {
            EngineSettings from = maskSettings(0.0, 1.0), to = c.to;
            from.outputCenter = to.outputCenter = outputCenter;
            WindowDriver driver(kRate, outputCenter, false);
            std::vector<StereoFrame> out;
            constexpr int kChangeHop = 8;  // its window reaches output frames from (8 - 3) kHop on
            for (int hop = 0; hop < kHops; ++hop) {
                engineConfigure(*driver.state, hop < kChangeHop ? from : to);
                driver.feedHop(tone);
                driver.drain(out);
            }
            constexpr long kBefore = kFadeInFrames, kChange = (kChangeHop - kWarmupWindows) * long(kHop);
            constexpr long kAfter = kChange + (kOverlaps - 1) * long(kHop);
            double largest = 0.0, before = 0.0, after = 0.0;
            for (long t = kBefore; t + 1 < long(out.size()); ++t) {
                largest = std::fmax(largest, std::fabs(out[t + 1].left - out[t].left));
                largest = std::fmax(largest, std::fabs(out[t + 1].right - out[t].right));
                if (t < kChange) before = std::fmax(before, std::fabs(out[t].right));
                if (t >= kAfter) after = std::fmax(after, std::fabs(out[t].right));
            }
            EXPECT_LT(largest, 1.05 * toneStep) << c.name << ", center " << outputCenter;
            // The change is really in the stream.
            EXPECT_GT(std::fabs(after - before), 0.1 * kAmplitude) << c.name << ", center " << outputCenter;
        }
    }
}

}  // namespace
