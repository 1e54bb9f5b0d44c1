/*
 * Feeds tones, noise and silence to the engine one hop at a time and checks the extracted center
 * or the remaining sides. WindowDriver, built from a sample rate, a center-or-sides choice and a
 * bass choice, holds the engine state and returns the output frames. Output frame t lines up with
 * input frame t, so the expected signal is evaluated at the same index. The first three windows
 * only warm the engine up, so a run of n hops returns n - 3 hops of output, and the last tests
 * inspect the queue and accumulators directly.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "unit/engine_fixture.h"
#include "unit/engine_random.h"

namespace {

constexpr int kRate = 44100;
constexpr double kAmplitude = 30000.0;
constexpr int kFadeIn = 3 * kHop;  // output frames before all four frames overlap

// Takes the larger error of the two channels over all frames at or after `from`. The index also
// serves as the signal's time, so `out` must be a whole run from its first frame, not a slice.
double maxDeviation(const std::vector<StereoFrame>& out, const Signal& expected, long from) {
    double largest = 0.0;
    for (long t = from; t < static_cast<long>(out.size()); ++t) {
        const StereoFrame e = expected(t);
        largest = std::fmax(largest, std::fabs(out[t].left - e.left));
        largest = std::fmax(largest, std::fabs(out[t].right - e.right));
    }
    return largest;
}

const Signal kSilence = [](long) { return StereoFrame{0.0, 0.0}; };

TEST(BassCutoffBin, Is200HzInBinsRoundedToNearest) {
    struct Case {
        int sampleRate;
        int bin;
    };
    // The bin is 200 * 8192 / rate: 44100 gives 37.15, so 37, and 8000 gives 204.8, so 205, which
    // truncation would miss. At rate 1 the quotient is far past the spectrum and is held at 4096,
    // while INT_MAX rounds to 0 and rates of zero or less give 0.
    for (const Case c : {Case{44100, 37}, Case{48000, 34}, Case{96000, 17}, Case{8000, 205}, Case{22050, 74},
                         Case{400, 4096}, Case{1, 4096}, Case{INT_MAX, 0}, Case{0, 0}, Case{-44100, 0},
                         Case{INT_MIN, 0}}) {
        EXPECT_EQ(bassCutoffBin(c.sampleRate), c.bin) << c.sampleRate;
    }
}

// Material whose center is exactly zero by the arithmetic, not by rounding:
// the center output is silence and the sides output is the input, bit for bit.
TEST(ExtractionWindow, ChannelsWithNoCommonPartGiveExactlyZeroCenter) {
    // Static storage lets the lambdas below use the noise without capturing it. Ten hops of
    // material match the ten hops each driver is fed.
    static const std::vector<StereoFrame> noise = randomStereo(10 * kHop, 11);
    struct Case {
        std::string name;
        Signal signal;
    };
    const Case cases[] = {
        {"opposite channels", [](long t) { return StereoFrame{noise[t].left, -noise[t].left}; }},
        {"silent left", [](long t) { return StereoFrame{0.0, noise[t].right}; }},
        {"silent right", [](long t) { return StereoFrame{noise[t].left, 0.0}; }},
        {"digital silence", kSilence},
    };
    for (const Case& c : cases) {
        for (bool bass : {false, true}) {
            WindowDriver center(kRate, true, bass);
            WindowDriver sides(kRate, false, bass);
            const std::vector<StereoFrame> centerOut = center.run(c.signal, 10);
            const std::vector<StereoFrame> sidesOut = sides.run(c.signal, 10);
            ASSERT_EQ(centerOut.size(), 7u * kHop) << c.name;
            ASSERT_EQ(sidesOut.size(), 7u * kHop) << c.name;
            // The check starts at frame 0 instead of kFadeIn: a center of exactly zero has nothing
            // to fade in, so the sides already equal the input.
            for (long t = 0; t < static_cast<long>(centerOut.size()); ++t) {
                const StereoFrame in = c.signal(t);
                ASSERT_EQ(centerOut[t].left, 0.0) << c.name << " at " << t;
                ASSERT_EQ(centerOut[t].right, 0.0) << c.name << " at " << t;
                ASSERT_EQ(sidesOut[t].left, in.left) << c.name << " at " << t;
                ASSERT_EQ(sidesOut[t].right, in.right) << c.name << " at " << t;
            }
        }
    }
}

TEST(ExtractionWindow, IdenticalChannelsAreAllCenterAfterTheFadeIn) {
    const Signal tone = centerTone(1000.0, kRate, kAmplitude);
    WindowDriver center(kRate, true, false);
    WindowDriver sides(kRate, false, false);
    EXPECT_LT(maxDeviation(center.run(tone, 12), tone, kFadeIn) / kAmplitude, 1e-8);
    EXPECT_LT(maxDeviation(sides.run(tone, 12), kSilence, kFadeIn) / kAmplitude, 1e-8);
}

// Only frames after the warm-up add into the output, each with the gain
// 0.8 * h^3 of its synthesis-times-analysis window at that position.
TEST(ExtractionWindow, FadesInOverTheFirstThreeHops) {
    const Signal tone = centerTone(1000.0, kRate, kAmplitude);
    WindowDriver driver(kRate, true, false);
    const std::vector<StereoFrame> out = driver.run(tone, 8);
    ASSERT_EQ(out.size(), 5u * kHop);

    auto gain = [](long t) {
        double sum = 0.0;
        // Adds up the windows that cover frame t, one starting every hop. At t = 4096 they sit at
        // positions 4096, 2048 and 0, where h is about 1, 0.5 and 0, giving 0.8 + 0.1 + 0 = 0.9.
        // From t = 6144 four windows overlap, their h^3 values sum to 1.25, and 0.8 * 1.25 = 1.
        // The samples lie half a step off the round positions, so the partial sums below need a
        // wider tolerance than the full one.
        for (long start = 0; start <= t; start += kHop) {
            const long position = t - start;
            if (position < kWindowSize) {
                const double h = raisedCosine(static_cast<int>(position), kWindowSize);
                sum += 0.8 * h * h * h;
            }
        }
        return sum;
    };
    for (long t = 0; t < static_cast<long>(out.size()); ++t) {
        const double expected = gain(t) * tone(t).left;
        ASSERT_NEAR(out[t].left, expected, 1e-6 * kAmplitude) << t;
        ASSERT_EQ(out[t].right, out[t].left) << t;
    }
    EXPECT_NEAR(gain(0), 0.0, 1e-10);
    EXPECT_NEAR(gain(2048), 0.1, 1e-3);
    EXPECT_NEAR(gain(4096), 0.9, 1e-3);
    EXPECT_NEAR(gain(6144), 1.0, 1e-12);
}

// Below the cutoff a center tone stays in the sides; well above it it is
// extracted as in the full-band modes.
TEST(ExtractionWindow, BassModesKeepLowTonesInTheSides) {
    struct Case {
        int sampleRate;
        double frequency;
        bool extracted;
    };
    for (const Case c : {Case{44100, 100.0, false}, Case{48000, 100.0, false}, Case{44100, 1000.0, true},
                         Case{48000, 1000.0, true}}) {
        const Signal tone = centerTone(c.frequency, c.sampleRate, kAmplitude);
        WindowDriver center(c.sampleRate, true, true);
        WindowDriver sides(c.sampleRate, false, true);
        const std::vector<StereoFrame> centerOut = center.run(tone, 12);
        const std::vector<StereoFrame> sidesOut = sides.run(tone, 12);
        const Signal& centerExpected = c.extracted ? tone : kSilence;
        const Signal& sidesExpected = c.extracted ? kSilence : tone;
        // A windowed tone leaks into bins on the other side of the cutoff. At 44100 the cutoff is
        // bin 37; 100 Hz lies near bin 18.6, about 18 bins away, but 1000 Hz lies near bin 186,
        // about 149 away, so less of it crosses and the bound can be tighter.
        const double tolerance = c.extracted ? 1e-7 : 1e-5;
        EXPECT_LT(maxDeviation(centerOut, centerExpected, kFadeIn) / kAmplitude, tolerance)
            << c.sampleRate << " Hz rate, " << c.frequency << " Hz tone";
        EXPECT_LT(maxDeviation(sidesOut, sidesExpected, kFadeIn) / kAmplitude, tolerance)
            << c.sampleRate << " Hz rate, " << c.frequency << " Hz tone";
    }
}

// Without a usable rate the bass modes clear no bin and match the full band.
TEST(ExtractionWindow, BassModeWithoutAPositiveRateClearsNothing) {
    const std::vector<StereoFrame> noise = randomStereo(9 * kHop, 5);
    for (int rate : {0, -1, INT_MIN}) {
        WindowDriver bass(rate, true, true);
        // The full-band reference can run at kRate because only the bass cutoff is expected to
        // depend on the rate.
        WindowDriver fullBand(kRate, true, false);
        const std::vector<StereoFrame> bassOut = bass.run(recorded(noise), 9);
        const std::vector<StereoFrame> fullOut = fullBand.run(recorded(noise), 9);
        ASSERT_EQ(bassOut.size(), fullOut.size());
        for (size_t t = 0; t < bassOut.size(); ++t) {
            ASSERT_EQ(bassOut[t].left, fullOut[t].left) << rate << " at " << t;
        }
    }
}

TEST(ExtractionWindow, WarmUpFramesProduceNoBlockAndLeaveTheAccumulators) {
    WindowDriver driver(kRate, true, false);
    const Signal tone = centerTone(1000.0, kRate, kAmplitude);
    for (int frame = 1; frame <= 3; ++frame) {
        EXPECT_TRUE(driver.feedHop(tone));
        // The counter runs 2, 1, 0 over these three hops, and the fourth hop is the first to queue
        // a block.
        EXPECT_EQ(driver.state->warmupWindows, 3 - frame);
        EXPECT_EQ(driver.state->framesUntilWindow, kHop);
        EXPECT_EQ(driver.state->blockCount, 0);
        EXPECT_EQ(driver.state->blocks[0], nullptr);
        for (int j = 0; j < kHop; ++j) {
            ASSERT_EQ(driver.state->overlap1[j], 0.0);
            ASSERT_EQ(driver.state->overlap3[j], 0.0);
        }
    }
    EXPECT_TRUE(driver.feedHop(tone));
    EXPECT_EQ(driver.state->blockCount, 1);
}

// With 32 blocks queued a window obtains no block: it reports false and the
// accumulators and queue keep their values, so the next window carries on.
TEST(ExtractionWindow, FullQueueRejectsTheFrameAndKeepsTheAccumulators) {
    const std::vector<StereoFrame> noise = randomStereo(60 * kHop, 3);
    WindowDriver driver(kRate, false, false);
    // Three warm-up hops queue nothing, so kMaxBlocks more are needed to fill the queue exactly,
    // each of them still succeeding.
    for (int frame = 0; frame < 3 + kMaxBlocks; ++frame) {
        ASSERT_TRUE(driver.feedHop(recorded(noise)));
    }
    ASSERT_EQ(driver.state->blockCount, kMaxBlocks);
    const std::vector<double> overlap1(driver.state->overlap1, driver.state->overlap1 + kHop);
    const std::vector<double> overlap3(driver.state->overlap3, driver.state->overlap3 + kHop);
    const OutputBlock& newest = *driver.state->blocks[kMaxBlocks - 1];
    // `newest` refers to the live block in the queue, so its frames are copied to have something
    // to compare after the rejected hop. The reference is not used once popBlock has run.
    const std::vector<StereoFrame> newestFrames(newest.frames, newest.frames + kHop);

    EXPECT_FALSE(driver.feedHop(recorded(noise)));

    EXPECT_EQ(driver.state->blockCount, kMaxBlocks);
    EXPECT_EQ(std::vector<double>(driver.state->overlap1, driver.state->overlap1 + kHop), overlap1);
    EXPECT_EQ(std::vector<double>(driver.state->overlap3, driver.state->overlap3 + kHop), overlap3);
    for (int j = 0; j < kHop; ++j) {
        ASSERT_EQ(newest.frames[j].left, newestFrames[j].left);
    }

    // Removing one block frees one slot, so the next hop succeeds and the queue is full again.
    // This shows that the rejection did not leave the engine stuck.
    popBlock(*driver.state);
    EXPECT_TRUE(driver.feedHop(recorded(noise)));
    EXPECT_EQ(driver.state->blockCount, kMaxBlocks);
}

}  // namespace
