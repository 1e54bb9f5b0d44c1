/*
 * Pins the lookup tables the engine builds at initialisation and the streaming state it resets.
 * Tests on the fixture read tables that initEngine has just filled, while others call the window
 * builders directly or start from an EngineState they have dirtied on purpose. Expected values
 * come from closed formulas, from the plain tables or from a reference engine compared byte for
 * byte. Results that must match to the last bit use exact comparisons, and the rest carry a
 * tolerance suited to their size.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <cstring>

#include "engine/tables.h"
#include "support/alloc_counter.h"
#include "support/plain_engine.h"
#include "unit/engine_fixture.h"

namespace {

// GoogleTest builds a new fixture for each test, so a table altered in one test cannot reach
// another.
struct InitialisedEngine : ::testing::Test {
    std::unique_ptr<EngineState> state = std::make_unique<EngineState>();
    void SetUp() override { initEngine(*state); }
};

TEST_F(InitialisedEngine, BitReverseIsTheThirteenBitInvolution) {
    EXPECT_EQ(state->bitReverse[0], 0);
    EXPECT_EQ(state->bitReverse[1], 4096);
    EXPECT_EQ(state->bitReverse[2], 2048);
    EXPECT_EQ(state->bitReverse[4096], 1);
    EXPECT_EQ(state->bitReverse[8191], 8191);
    // Thirteen bits cover the indices 0 to 8191. 0x1234 is 1 0010 0011 0100, which read backwards
    // is 0 0101 1000 1001, or 0x0589.
    EXPECT_EQ(state->bitReverse[0x1234], 0x0589);
    for (int j = 0; j < kWindowSize; ++j) {
        ASSERT_EQ(state->bitReverse[state->bitReverse[j]], j) << j;
    }
}

TEST(PlainTables, SineTableHitsTheQuarterPeriods) {
    const double* sineTable = plainTables().sineTable;
    EXPECT_EQ(sineTable[0], 0.0);
    EXPECT_EQ(sineTable[2048], 1.0);
    EXPECT_EQ(sineTable[6144], -1.0);
    // Pi has no exact double, so a sine computed at the half period can come out near 1e-16
    // instead of 0; hence a tolerance here and exact values at the quarters.
    EXPECT_NEAR(sineTable[4096], 0.0, 1e-15);
    EXPECT_NEAR(sineTable[1024], std::sqrt(0.5), 2.3e-16);
}

// Pass c's twiddles are the sine table's entries at its stride, bit for bit:
// the plain transform reads them there.
TEST_F(InitialisedEngine, PassTwiddlesAreTheSineTableEntriesOfEachPass) {
    const double* sineTable = plainTables().sineTable;
    for (int c = 8; c <= kHalfWindow; c *= 2) {
        // Pass c keeps its c/2 entries at slots c/2 to c - 1, so the passes sit end to end: c = 8
        // uses slots 4 to 7 and c = 16 uses 8 to 15. For c = 8 the stride is 8192 / 16 = 512, so k
        // = 1 reads sine entry 512, which is sin(pi / 8). Adding a quarter of the table, 2048
        // entries, turns the sine into the cosine.
        const int e = kWindowSize / (2 * c);
        EXPECT_EQ(state->passSine[c / 2], 0.0) << c;
        EXPECT_EQ(state->passCosine[c / 2], 1.0) << c;
        for (int k = 0; k < c / 2; ++k) {
            ASSERT_EQ(state->passSine[c / 2 + k], sineTable[k * e]) << c << " " << k;
            ASSERT_EQ(state->passCosine[c / 2 + k], sineTable[k * e + kWindowSize / 4]) << c << " " << k;
            ASSERT_NEAR(state->passSine[c / 2 + k], std::sin(kTestPi * k / c), 5e-16) << c << " " << k;
            ASSERT_NEAR(state->passCosine[c / 2 + k], std::cos(kTestPi * k / c), 5e-16) << c << " " << k;
        }
    }
    EXPECT_NEAR(state->passSine[kHalfWindow / 2 + kHalfWindow / 4], std::sqrt(0.5), 2.3e-16);
}

TEST_F(InitialisedEngine, SynthesisWindowPeaksJustUnderOnePointSixAndIsSymmetric) {
    // The peak falls halfway between samples 4095 and 4096, so neither reaches 1.6. The raised
    // cosine there is about 1 - 3.7e-8, and 1.6 times its square is about 1.59999988.
    EXPECT_NEAR(state->synthesisWindow[4095], 1.59999988, 1e-8);
    EXPECT_LT(state->synthesisWindow[4095], 1.6);
    EXPECT_EQ(state->synthesisWindow[4095], state->synthesisWindow[4096]);
    for (int i = 0; i < kWindowSize; ++i) {
        EXPECT_LE(state->synthesisWindow[i], state->synthesisWindow[4096]) << i;
        ASSERT_NEAR(state->synthesisWindow[i], state->synthesisWindow[kWindowSize - 1 - i], 4e-15) << i;
        ASSERT_NEAR(state->synthesisWindow[i], 1.6 * raisedCosine(i, kWindowSize) * raisedCosine(i, kWindowSize), 1e-14);
    }
}

TEST_F(InitialisedEngine, AnalysisWindowIsARaisedCosineAtAQuarterScale) {
    const double scale = 0.25 / kWindowSize;
    const double* window = state->analysisWindowNatural;
    EXPECT_NEAR(window[0], scale * raisedCosine(0, kWindowSize), 1e-22);
    EXPECT_NEAR(window[4096], scale * raisedCosine(4096, kWindowSize), 1e-20);
    EXPECT_LT(window[4096], scale);
    EXPECT_EQ(window[4095], window[4096]);
    for (int k = 0; k < kWindowSize; ++k) {
        ASSERT_NEAR(window[k], scale * raisedCosine(k, kWindowSize), 1e-19) << k;
        ASSERT_GT(window[k], 0.0) << k;
    }
}

TEST_F(InitialisedEngine, BitReverseIsThePlainEnginesPermutation) {
    for (int k = 0; k < kWindowSize; ++k) ASSERT_EQ(plainTables().bitReverse[k], state->bitReverse[k]) << k;
}

TEST(EngineInit, ResetsStreamingStateAndLeavesModesWorkAreasAndQueueAlone) {
    auto state = std::make_unique<EngineState>();
    state->ring[17] = StereoFrame{1.0, -2.0};
    state->ringPos = 4096;
    state->framesUntilWindow = 5;
    state->warmupWindows = 0;
    state->overlap1[0] = state->overlap2[2047] = state->overlap3[1000] = 3.0;
    state->settings.sampleRate = 48000;
    state->settings.outputCenter = true;
    state->settings.bassToSides = true;
    state->leftSpectrum[5] = state->rightSpectrum[6] = state->centerSpectrum[7] = 9.0;
    auto block = std::make_unique<OutputBlock>();
    state->blocks[0] = block.get();
    state->blockCount = 1;
    state->readPos = 100;

    initEngine(*state);

    EXPECT_EQ(state->framesUntilWindow, kHop);
    EXPECT_EQ(state->ringPos, 0);
    EXPECT_EQ(state->warmupWindows, 3);
    for (const StereoFrame& frame : state->ring) {
        ASSERT_EQ(frame.left, 0.0);
        ASSERT_EQ(frame.right, 0.0);
    }
    for (int j = 0; j < kHop; ++j) {
        ASSERT_EQ(state->overlap1[j], 0.0);
        ASSERT_EQ(state->overlap2[j], 0.0);
        ASSERT_EQ(state->overlap3[j], 0.0);
    }
    EXPECT_EQ(state->settings.sampleRate, 48000);
    EXPECT_TRUE(state->settings.outputCenter);
    EXPECT_TRUE(state->settings.bassToSides);
    EXPECT_EQ(state->leftSpectrum[5], 9.0);
    EXPECT_EQ(state->rightSpectrum[6], 9.0);
    EXPECT_EQ(state->centerSpectrum[7], 9.0);
    EXPECT_EQ(state->blocks[0], block.get());
    // The block belongs to the local unique_ptr, which is destroyed before the state because it
    // was declared later. Clearing the slot keeps the state from holding a dangling pointer at
    // that moment.
    state->blocks[0] = nullptr;
    EXPECT_EQ(state->blockCount, 1);
    EXPECT_EQ(state->readPos, 100);
}

TEST(EngineInit, NeedsNoHeapToRebuildTheWindows) {
    auto state = std::make_unique<EngineState>();
    initEngine(*state);
    const double analysis = state->analysisWindowNatural[3], synthesis = state->synthesisWindow[4];
    state->analysisWindowNatural[3] = 42.0;
    state->synthesisWindow[4] = 43.0;
    state->ringPos = 2048;
    state->warmupWindows = 0;

    {
        // The inner scope limits the failure object to the restart, so the checks afterwards run
        // without it. The overwritten entries 42 and 43 must return to their saved values, which
        // shows that the windows were rebuilt and not merely kept.
        NothrowAllocationFailure failure;
        engineStart(*state);
    }

    EXPECT_EQ(state->analysisWindowNatural[3], analysis);
    EXPECT_EQ(state->synthesisWindow[4], synthesis);
    EXPECT_EQ(state->ringPos, 0);
    EXPECT_EQ(state->warmupWindows, 3);
}

TEST(MeanTable, IsTheMeanOfTheRaisedCosinePowers) {
    for (int p = 0; p <= 6; ++p) {
        // binomial(2p + 2, p + 1) / 4^(p + 1)
        double binomial = 1.0;
        for (int i = 1; i <= p + 1; ++i) {
            // Multiplying before dividing keeps each step a whole number, so the exact comparison
            // below holds. For p = 1 the steps give 1 * 3 / 1 = 3, then 3 * 4 / 2 = 6, and 6 / 16
            // = 0.375.
            binomial = binomial * (p + 1 + i) / i;
        }
        EXPECT_EQ(meanTable[p], binomial / std::pow(4.0, p + 1)) << p;
    }
}

TEST(RaisedCosineWindow, IsSymmetricNeverZeroAndScaledByOneOverCount) {
    for (int count : {16, 1024}) {
        std::vector<double> window(count);
        buildRaisedCosineWindow(window.data(), count, 1.0);
        for (int i = 0; i < count; ++i) {
            EXPECT_GT(window[i], 0.0);
            EXPECT_NEAR(window[i], window[count - 1 - i], 1e-16);
            EXPECT_NEAR(window[i], raisedCosine(i, count) / count, 1e-16);
        }
        // Power 0 turns each raised cosine factor into 1 and leaves only the scale, which is exact
        // because both counts are powers of two.
        buildRaisedCosineWindow(window.data(), count, 0.0);
        for (double v : window) {
            EXPECT_EQ(v, 1.0 / count);
        }
        buildRaisedCosineWindow(window.data(), count, 2.5);
        EXPECT_NEAR(window[count / 3], std::pow(raisedCosine(count / 3, count), 2.5) / count, 1e-17);
    }
}

// Whatever its power, a synthesis window times the power-1 analysis shape
// averages 0.5 over the window: the normalisation the engine's gain rests on.
TEST(SynthesisWindow, EveryPowerNormalisesAgainstTheAnalysisShape) {
    constexpr int count = 1024;
    for (int power = 0; power <= 6; ++power) {
        std::vector<double> window(count);
        buildSynthesisWindow(window.data(), count, power);
        double sum = 0.0;
        for (int i = 0; i < count; ++i) {
            // For a window shaped as the raised cosine h to the given power, this sums h^(power +
            // 1) times the window's scale. At power 2 the mean of h^3 is 0.3125, so the scale must
            // be 0.5 / 0.3125 = 1.6, the peak factor checked for the engine's own synthesis
            // window.
            sum += raisedCosine(i, count) * window[i];
        }
        EXPECT_NEAR(sum / count, 0.5, 1e-13) << "power " << power;
    }
}

TEST(SynthesisWindow, PowerOutsideTheTableWritesNothing) {
    // Powers 0 to 6 are valid, so 7 and -1 are the nearest ones outside. The 7.0 fill makes a
    // stray write visible.
    std::vector<double> window(16, 7.0);
    buildSynthesisWindow(window.data(), 16, 7);
    buildSynthesisWindow(window.data(), 16, -1);
    for (double v : window) {
        EXPECT_EQ(v, 7.0);
    }
}

}  // namespace

#if defined(__i386__) && defined(__GNUC__)
// Hosts built with MSVC run their threads at 53-bit x87 precision, and a host
// may change the rounding too; the 32-bit runtime's sin, cos and pow follow
// the thread's control word. The tables must come out the same regardless.
TEST(EngineInit, TablesDoNotDependOnTheCallersX87ControlWord) {
    auto reference = std::make_unique<EngineState>();
    initEngine(*reference);
    const unsigned short words[] = {
        0x027F,  // 53-bit precision, nearest (MSVC's default)
        0x007F,  // 24-bit precision
        0x0F7F,  // 64-bit precision, toward zero
    };
    for (unsigned short word : words) {
        unsigned short saved;
        __asm__ volatile("fnstcw %0" : "=m"(saved));
        __asm__ volatile("fldcw %0" : : "m"(word));
        auto state = std::make_unique<EngineState>();
        initEngine(*state);
        unsigned short after;
        __asm__ volatile("fnstcw %0" : "=m"(after));
        // The saved word goes back before the assertions, so GoogleTest's own floating-point work
        // does not run under the altered precision or rounding. The word left by initEngine has to
        // be captured first, or this load would hide it.
        __asm__ volatile("fldcw %0" : : "m"(saved));
        EXPECT_EQ(after, word) << "the caller's control word is restored";
        EXPECT_EQ(std::memcmp(state->analysisWindowNatural, reference->analysisWindowNatural,
                              sizeof reference->analysisWindowNatural), 0) << std::hex << word;
        EXPECT_EQ(std::memcmp(state->synthesisWindow, reference->synthesisWindow,
                              sizeof reference->synthesisWindow), 0) << std::hex << word;
        EXPECT_EQ(std::memcmp(state->passSine, reference->passSine, sizeof reference->passSine), 0)
            << std::hex << word;
        EXPECT_EQ(std::memcmp(state->passCosine, reference->passCosine, sizeof reference->passCosine), 0)
            << std::hex << word;
    }
}
#endif
