// The engine's public calls: settings place the bass cutoff, reserved blocks
// are spares, PCM of a width it does not take is left alone, and the center
// stream plus the input give the sides stream bit for bit (what callers
// wanting both parts from one run rely on).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "support/started_engine.h"
#include "unit/engine_random.h"

namespace {

// The bin is the cutoff divided by the bin width, rate / 8192, rounded to nearest and held between
// 1 and 4096. At 100 Hz the 200 Hz cutoff would be bin 16384, which is cut to 4096; a rate of zero
// has to be caught before the division.
TEST(EngineConfigure, PlacesTheFirstCenterBinFromRateAndCutoff) {
    struct Case {
        int rate;
        bool bass;
        double cutoffHz;
        int firstBin;
    };
    const Case cases[] = {
        {44100, false, 200.0, 1},   // no bass mode: every bin but DC
        {44100, true, 200.0, 37},   // 200 / 5.383 Hz = 37.15
        {48000, true, 200.0, 34},   // 34.13
        {44100, true, 100.0, 19},   // 18.58 rounds up
        {44100, true, 1000.0, 186}, // 185.76
        {44100, true, 2.0, 1},      // rounds to bin 0: DC is never center anyway
        {44100, true, 0.0, 1},
        {0, true, 200.0, 1},        // no rate: no bass bins
        {100, true, 200.0, 4096},   // cutoff past Nyquist: every bin is bass
    };
    // One engine takes all the cases in turn, so each configure call must work from its settings
    // alone and keep nothing of the previous bin.
    StartedEngine state = startEngine(44100, false, false);
    for (const Case& c : cases) {
        EngineSettings settings = engineSettings(c.rate, false, c.bass);
        settings.bassCutoffHz = c.cutoffHz;
        engineConfigure(*state, settings);
        EXPECT_EQ(state->firstCenterBin, c.firstBin) << c.rate << " Hz, cutoff " << c.cutoffHz;
    }
}

TEST(EngineReserveBlocks, LeavesSparesBehindAnEmptyQueue) {
    StartedEngine state = startEngine(44100, true, false);
    // Spares are not output: the count stays 0 while the first two slots are filled, which is what
    // kFloatStreamBlocks asks for.
    ASSERT_TRUE(engineReserveBlocks(*state, kFloatStreamBlocks));
    EXPECT_EQ(state->blockCount, 0);
    EXPECT_NE(state->blocks[0], nullptr);
    EXPECT_NE(state->blocks[1], nullptr);
    EXPECT_EQ(state->blocks[2], nullptr);
    engineStart(*state);  // a restart keeps them
    EXPECT_NE(state->blocks[1], nullptr);
}

TEST(EngineProcessPcm, AWidthItDoesNotTakeReadsAndWritesNothing) {
    // An exactly sized buffer: a sanitizer build reports any byte past it.
    StartedEngine state = startEngine(44100, true, false);
    for (int bps : {0, 4, 12, 20, 40, -16}) {
        // Sized for 64 stereo frames of 16 bits. Input and output are the same buffer, so one
        // comparison covers every byte the call could write.
        std::vector<uint8_t> pcm(64 * 2 * 2, 0x5A);
        EXPECT_EQ(engineProcessPcm(*state, pcm.data(), 64, pcm.data(), bps), 0) << bps;
        EXPECT_EQ(pcm, std::vector<uint8_t>(pcm.size(), 0x5A)) << bps;
        EXPECT_EQ(state->ringPos, 0) << "nothing fed at " << bps << " bits";
    }
}

TEST(EngineSidesFromCenter, TheCenterStreamAndItsInputGiveTheSidesStream) {
    // The odd remainder makes the last call shorter than the others, so the stream does not end on
    // a whole block.
    const int frames = 5 * kWindowSize + 777;
    const std::vector<StereoFrame> input = randomStereo(frames, 11);
    for (bool bass : {false, true}) {
        StartedEngine center = startEngine(44100, true, bass);
        StartedEngine sides = startEngine(44100, false, bass);
        std::vector<StereoFrame> c(frames), s(frames);
        int gotCenter = 0, gotSides = 0;
        for (int at = 0; at < frames; at += 1000) {
            const int n = frames - at < 1000 ? frames - at : 1000;
            // The engine may return fewer frames than it was given, since output starts late.
            // Writing at the running count packs the results without gaps, so frame t of the
            // output belongs to frame t of the input.
            gotCenter += engineProcessFrames(*center, &input[at], n, &c[gotCenter]);
            gotSides += engineProcessFrames(*sides, &input[at], n, &s[gotSides]);
        }
        ASSERT_EQ(gotCenter, gotSides);
        ASSERT_GT(gotCenter, 0);
        std::vector<StereoFrame> derived(gotCenter);
        // No offset is needed between input and center, because the packed output starts at input
        // frame 0.
        engineSidesFromCenter(input.data(), c.data(), derived.data(), gotCenter);
        // Comparing bytes is stricter than comparing values: 0.0 and -0.0 would count as
        // different.
        EXPECT_EQ(std::memcmp(derived.data(), s.data(), sizeof(StereoFrame) * gotCenter), 0) << "bass " << bass;
    }
}

TEST(EngineMix, WeighsTheEnginesOwnCenterAndSidesStreams) {
    const int frames = 4 * kWindowSize;
    const std::vector<StereoFrame> input = randomStereo(frames, 12);
    StartedEngine center = startEngine(44100, true, false);
    StartedEngine sides = startEngine(44100, false, false);
    std::vector<StereoFrame> c(frames), s(frames);
    const int got = engineProcessFrames(*center, input.data(), frames, c.data());
    ASSERT_EQ(engineProcessFrames(*sides, input.data(), frames, s.data()), got);
    // Makes sure that the comparison reaches frames after the fade-in.
    ASSERT_GT(got, kFadeInFrames);

    struct Case {
        double centerGain, sidesGain;
    };
    const Case cases[] = {{1.0, 0.0}, {0.0, 1.0}, {0.25, 1.0}, {2.0, 1.0}, {1.0, 1.4125}, {0.0, 0.0}, {0.5, 3.0}};
    std::vector<StereoFrame> mixed(got);
    for (const Case& g : cases) {
        engineMix(input.data(), c.data(), mixed.data(), got, g.centerGain, g.sidesGain);
        for (int i = 0; i < got; ++i) {
            // The expected mix comes from two separate engine runs and is compared exactly.
            // engineMix therefore has to form the sides as input minus center first and weigh them
            // afterwards; a rearranged formula could round differently.
            const double left = g.sidesGain * s[i].left + g.centerGain * c[i].left;
            const double right = g.sidesGain * s[i].right + g.centerGain * c[i].right;
            ASSERT_EQ(mixed[i].left, left) << g.centerGain << "/" << g.sidesGain << " frame " << i;
            ASSERT_EQ(mixed[i].right, right) << g.centerGain << "/" << g.sidesGain << " frame " << i;
        }
    }

    // Both parts at full level: the input, to the rounding of (in - c) + c.
    std::vector<StereoFrame> whole(c.begin(), c.begin() + got);
    engineMix(input.data(), whole.data(), whole.data(), got, 1.0, 1.0);  // out aliases center
    double worst = 0.0;
    for (int i = 0; i < got; ++i) {
        worst = std::fmax(worst, std::fabs(whole[i].left - input[i].left));
        worst = std::fmax(worst, std::fabs(whole[i].right - input[i].right));
    }
    // Subtracting the center and adding it back both round, so equality cannot be demanded; the
    // bound grows with full scale, as the rounding error does.
    EXPECT_LE(worst, 2.0 * kFullScale * 0x1p-52);
}

// Unlike engineProcessFrames, this call fills exactly as many frames as it is given. The first
// kEngineLatency frames of both outputs are silence, then the stream and its input follow in step,
// whatever the sizes of the calls.
TEST(EngineProcessDelayed, DeliversTheStreamAndItsInputAtTheConstantLatency) {
    const int frames = 6 * kWindowSize + 321;
    const std::vector<StereoFrame> input = randomStereo(frames, 13);
    StartedEngine reference = startEngine(48000, true, true);
    std::vector<StereoFrame> expected(frames);
    const int got = engineProcessFrames(*reference, input.data(), frames, expected.data());
    // The loop at the end reads expected up to index frames - 1 - kEngineLatency, so the reference
    // run must have delivered at least that far.
    ASSERT_GT(got, frames - kEngineLatency);

    // Says which of the two outputs, if any, shares its memory with the input.
    enum Alias { Separate, DelayedOverInput, OutputOverInput };
    struct Case {
        const char* name;
        std::vector<int> sizes;
        Alias alias;
    };
    const Case cases[] = {
        {"hops", {kHop}, Separate},
        {"odd sizes", {1, 4095, 3, 9000, 77}, Separate},
        {"delayed input over the input, 576 per call", {576}, DelayedOverInput},
        {"output over the input, odd sizes", {5000, 1, 333}, OutputOverInput},
        {"one call", {frames}, Separate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartedEngine state = startEngine(48000, true, true);
        ASSERT_TRUE(engineReserveBlocks(*state, kFloatStreamBlocks));
        // The engine works on a copy, because the aliased cases overwrite their input while the
        // comparison still needs the original.
        std::vector<StereoFrame> buffer = input, separateOut(frames), separateDelayed(frames);
        std::vector<StereoFrame>& out = c.alias == OutputOverInput ? buffer : separateOut;
        std::vector<StereoFrame>& delayed = c.alias == DelayedOverInput ? buffer : separateDelayed;
        std::size_t next = 0;
        for (int at = 0; at < frames;) {
            // The sizes repeat in a cycle and the last one is cut to what remains: 5000, 1, 333,
            // 5000 and so on.
            const int n = std::min(c.sizes[next++ % c.sizes.size()], frames - at);
            // All three pointers advance by the same amount, so in an aliased case the output
            // lands exactly on the frames being read.
            engineProcessDelayed(*state, &buffer[at], n, &out[at], &delayed[at]);
            at += n;
        }
        for (int k = 0; k < frames; ++k) {
            const bool early = k < kEngineLatency;
            const StereoFrame want = early ? StereoFrame{0.0, 0.0} : expected[k - kEngineLatency];
            const StereoFrame wantIn = early ? StereoFrame{0.0, 0.0} : input[k - kEngineLatency];
            // The byte comparison also requires the silence to be positive zero.
            ASSERT_EQ(std::memcmp(&out[k], &want, sizeof want), 0) << "frame " << k;
            ASSERT_EQ(std::memcmp(&delayed[k], &wantIn, sizeof wantIn), 0) << "frame " << k;
        }
    }
}

}  // namespace
