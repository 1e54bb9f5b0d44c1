// The engine's heap use while streaming: output blocks are allocated the
// first time a queue slot is needed and recycled afterwards, so a stream
// allocates only as many blocks as one call can fill before it is drained,
// never releases one while it plays, and gives them all back at Quit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "support/alloc_counter.h"
#include "engine/block_queue.h"
#include "support/started_engine.h"
#include "engine/tables.h"

namespace {

constexpr int kLongestOrdinaryCall = 63488;  // 31 blocks: the queue never fills below this

struct StreamFigures {
    long blocksAllocated = 0;  // during the stream
    long blocksReleased = 0;   // during the stream
    long liveAfterQuit = 0;
    int longestCall = 0;
};

// Plays calls of the given sizes through processStream, 16-bit stereo, as
// the extraction modules do between Init and Quit.
StreamFigures stream(const std::vector<int>& callSizes) {
    StartedEngine state = startEngine(44100, false, false);
    const int longest = *std::max_element(callSizes.begin(), callSizes.end());
    std::vector<short> pcm(2 * size_t(longest));
    std::mt19937 random(5);
    const BlockCounts before = blockCounts();
    for (int size : callSizes) {
        for (int s = 0; s < 2 * size; ++s) pcm[s] = short(random());
        const int returned = engineProcessPcm(*state, pcm.data(), size, pcm.data(), 16);
        EXPECT_GE(returned, 0);
    }
    const BlockCounts during = blockCounts();
    engineStop(*state);  // what Quit does
    StreamFigures figures;
    figures.blocksAllocated = during.allocated - before.allocated;
    figures.blocksReleased = during.released - before.released;
    figures.liveAfterQuit = blockCounts().live() - before.live();
    figures.longestCall = longest;
    return figures;
}

std::vector<int> randomSizes(int calls, int largest, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<int> sizes(calls);
    for (int& size : sizes) size = 1 + int(random() % unsigned(largest));
    return sizes;
}

}  // namespace

// Calls up to one hop long, the sizes players use: one block being read and
// one being filled is all a stream ever needs.
TEST(BlockBudget, CallsUpToAHopUseAtMostTwoBlocks) {
    const std::vector<std::vector<int>> streams = {
        std::vector<int>(300, 576), std::vector<int>(300, 1024), std::vector<int>(200, 2048),
        std::vector<int>(300, 1152), randomSizes(600, 2048, 1), randomSizes(2000, 64, 2)};
    for (const std::vector<int>& sizes : streams) {
        const StreamFigures figures = stream(sizes);
        EXPECT_LE(figures.blocksAllocated, 2) << "calls up to " << figures.longestCall;
        EXPECT_EQ(figures.blocksReleased, 0);
        EXPECT_EQ(figures.liveAfterQuit, 0);
    }
}

// Longer calls complete several frames before the drain: one block per hop
// of the longest call, plus the one partly read, and never more than the
// queue's 32 slots, whatever the sizes below the queue's limit.
TEST(BlockBudget, LongerCallsUseOneBlockPerHopOfTheLongestCall) {
    long peak = 0;
    for (int largest : {4096, 6000, 20000, kLongestOrdinaryCall - 1}) {
        for (unsigned seed = 0; seed < 2; ++seed) {
            std::vector<int> sizes = randomSizes(120, largest, 10 + seed);
            sizes.push_back(largest);  // the worst case once, late in the stream
            sizes.push_back(largest);
            const StreamFigures figures = stream(sizes);
            const long bound = std::min(32, 1 + (figures.longestCall + 2047) / 2048);
            EXPECT_LE(figures.blocksAllocated, bound) << "calls up to " << figures.longestCall;
            EXPECT_EQ(figures.blocksReleased, 0) << "calls up to " << figures.longestCall;
            EXPECT_EQ(figures.liveAfterQuit, 0);
            peak = std::max(peak, figures.blocksAllocated);
        }
    }
    std::printf("peak blocks allocated for calls below %d frames: %ld\n", kLongestOrdinaryCall, peak);
    RecordProperty("peak_blocks", std::to_string(peak));
}

// A restart reuses nothing from the previous stream and leaks nothing.
TEST(BlockBudget, RepeatedStreamsLeaveNoBlockBehind) {
    const BlockCounts before = blockCounts();
    for (int run = 0; run < 5; ++run) stream(randomSizes(60, 20000, 30 + run));
    EXPECT_EQ(blockCounts().live(), before.live());
}
