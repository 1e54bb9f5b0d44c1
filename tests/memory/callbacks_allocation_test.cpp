// The player's callbacks allocate on the audio path only while a stream
// takes its first output blocks into use: after that, call after call of any
// size the stream has already seen allocates nothing, and the classic vocal
// remover allocates nothing at all. The callbacks run in this program, so
// the counting allocator sees every allocation, in both builds.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "player_plugin/callbacks.h"
#include "support/alloc_counter.h"

namespace {

using ModifySamples = int (*)(winampDSPModule*, short*, int, int, int, int);

struct Call {
    int frames;
    int bps;
};

// Plays the calls in order, round after round; returns the allocations of
// each round.
std::vector<long> allocationsPerRound(ModifySamples modify, const std::vector<Call>& calls, int rounds) {
    std::vector<short> buffer(2 * 8192 * 2);  // the largest call at 32 bits, allocated before counting
    std::mt19937 random(9);
    std::vector<long> counts;
    counts.reserve(size_t(rounds));
    for (int round = 0; round < rounds; ++round) {
        const long before = g_allocationCount;
        for (const Call& call : calls) {
            for (short& s : buffer) s = short(random());
            modify(nullptr, buffer.data(), call.frames, call.bps, 2, 44100);
        }
        counts.push_back(g_allocationCount - before);
    }
    return counts;
}

// Several windows per round, the deepest burst 8192 frames.
const std::vector<Call> kCalls = {{576, 16}, {1024, 16}, {1, 16}, {8192, 16}, {333, 24}, {4096, 32}, {77, 8}};

TEST(CallbackAllocation, ExtractionAllocatesOnlyItsFirstBlocks) {
    const ModifySamples modules[] = {sidesModifySamples, centerModifySamples, sidesBassModifySamples,
                                     centerBassModifySamples};
    for (ModifySamples modify : modules) {
        const long beforeInit = g_allocationCount;
        ASSERT_EQ(extractionInit(nullptr), 0);
        EXPECT_EQ(g_allocationCount - beforeInit, 0) << "Init allocated";
        // The first round takes the blocks into use; the queue then has the
        // depth these calls need, whatever phase the next rounds start in.
        const std::vector<long> counts = allocationsPerRound(modify, kCalls, 5);
        EXPECT_GT(counts[0], 0) << "no block allocation seen: is the counter in place?";
        for (size_t round = 2; round < counts.size(); ++round) EXPECT_EQ(counts[round], 0) << "round " << round;
        extractionQuit(nullptr);
    }
}

TEST(CallbackAllocation, VocalRemoverAllocatesNothing) {
    ASSERT_EQ(vocalRemoverInit(nullptr), 0);
    for (long count : allocationsPerRound(vocalRemoverModifySamples, kCalls, 2)) EXPECT_EQ(count, 0);
    vocalRemoverQuit(nullptr);
}

}  // namespace
