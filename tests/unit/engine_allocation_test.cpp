// The audio path allocates only when a queue slot is used for the first
// time: once the slots a stream needs exist, frames and pops recycle them.
#include <gtest/gtest.h>

#include <vector>

#include "support/alloc_counter.h"
#include "unit/engine_fixture.h"
#include "unit/engine_random.h"

namespace {

TEST(AudioPathAllocation, SteadyStreamingAllocatesOnlyTheFirstBlock) {
    const std::vector<StereoFrame> noise = randomStereo(40 * kHop, 21);
    const Signal signal = recorded(noise);
    WindowDriver driver(44100, false, false);
    const long before = g_allocationCount;
    const long releasesBefore = g_releaseCount;

    // One window, then its block read off: the pattern of calls of kHop frames.
    for (int window = 0; window < 40; ++window) {
        driver.feedHop(signal);
        if (driver.state->blockCount > 0) popBlock(*driver.state);
    }

    EXPECT_EQ(g_allocationCount - before, 1);
    EXPECT_EQ(g_releaseCount - releasesBefore, 0);
}

// Bursts of several frames before each drain need as many blocks as the
// deepest burst; repeating the bursts allocates nothing more.
TEST(AudioPathAllocation, BurstsReuseTheBlocksOfTheDeepestBurst) {
    const std::vector<StereoFrame> noise = randomStereo(80 * kHop, 22);
    const Signal signal = recorded(noise);
    WindowDriver driver(48000, true, true);
    for (int frame = 0; frame < 3; ++frame) {
        driver.feedHop(signal);  // warm-up
    }
    const long before = g_allocationCount;
    long afterFirstRound = 0;
    for (int round = 0; round < 6; ++round) {
        for (int burst = 1; burst <= 5; ++burst) {
            for (int frame = 0; frame < burst; ++frame) {
                driver.feedHop(signal);
            }
            while (driver.state->blockCount > 0) {
                popBlock(*driver.state);
            }
        }
        if (round == 0) {
            afterFirstRound = g_allocationCount;
        }
    }
    EXPECT_EQ(afterFirstRound - before, 5);
    EXPECT_EQ(g_allocationCount, afterFirstRound);
}

}  // namespace
