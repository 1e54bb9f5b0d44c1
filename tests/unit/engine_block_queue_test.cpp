/*
 * Checks the queue of output blocks inside an EngineState through its slots, its counts and the
 * global allocation counters. The first blockCount slots hold filled blocks, oldest first; spare
 * blocks follow, then null slots. acquireWriteBlock takes the slot after the filled ones and
 * allocates only if it is null, while popBlock moves the front block behind all others and sets
 * readPos to zero. Each test gets its own state, reset before and freed after it.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/block_queue.h"
#include "support/alloc_counter.h"

namespace {

struct BlockQueue : ::testing::Test {
    std::unique_ptr<EngineState> state = std::make_unique<EngineState>();
    void SetUp() override { resetBlockQueue(*state); }
    // Also runs after tests that have freed or reset the queue themselves; their slots are null by
    // then, so no block is released twice.
    void TearDown() override { freeBlockQueue(*state); }

    // Slots beyond the given list must be null, so the check also catches a leftover block, and an
    // empty list means that no block is held.
    void expectSlots(std::initializer_list<OutputBlock*> front) {
        int i = 0;
        for (OutputBlock* block : front) {
            EXPECT_EQ(state->blocks[i], block) << "slot " << i;
            ++i;
        }
        for (; i < kMaxBlocks; ++i) {
            EXPECT_EQ(state->blocks[i], nullptr) << "slot " << i;
        }
    }
};

TEST_F(BlockQueue, FreshQueueRecyclesItsFirstBlockWithoutAllocatingAgain) {
    // The counter is global and runs on across tests, so only differences from a value taken here
    // mean anything.
    const long allocations = g_allocationCount;
    OutputBlock* first = acquireWriteBlock(*state);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(g_allocationCount, allocations + 1);
    EXPECT_EQ(state->blockCount, 1);
    expectSlots({first});

    // Stands for a block read to its end; the pop has to start the next block at frame 0.
    state->readPos = kHop;
    popBlock(*state);
    EXPECT_EQ(state->blockCount, 0);
    EXPECT_EQ(state->readPos, 0);
    expectSlots({first});

    EXPECT_EQ(acquireWriteBlock(*state), first);
    EXPECT_EQ(g_allocationCount, allocations + 1);
}

TEST_F(BlockQueue, PopMovesTheConsumedBlockBehindFilledAndSpareBlocks) {
    OutputBlock* a = acquireWriteBlock(*state);
    OutputBlock* b = acquireWriteBlock(*state);
    OutputBlock* c = acquireWriteBlock(*state);
    ASSERT_TRUE(a && b && c);
    EXPECT_TRUE(a != b && b != c && a != c);

    // From a, b, c filled, the first pop leaves b, c filled and a spare; the second leaves c
    // filled with a, b spare.
    popBlock(*state);
    EXPECT_EQ(state->blockCount, 2);
    expectSlots({b, c, a});

    // b goes behind the spare a.
    popBlock(*state);
    EXPECT_EQ(state->blockCount, 1);
    expectSlots({c, a, b});

    // The spares are written next, oldest spare first, without allocating.
    const long allocations = g_allocationCount;
    EXPECT_EQ(acquireWriteBlock(*state), a);
    EXPECT_EQ(acquireWriteBlock(*state), b);
    EXPECT_EQ(g_allocationCount, allocations);
    EXPECT_EQ(state->blockCount, 3);
}

TEST_F(BlockQueue, FullQueueYieldsNoBlockAndChangesNothing) {
    OutputBlock* held[kMaxBlocks];
    for (OutputBlock*& block : held) {
        block = acquireWriteBlock(*state);
        ASSERT_NE(block, nullptr);
    }
    // A value other than zero, so that a refused acquire that reset the read position would be
    // noticed.
    state->readPos = 5;
    const long allocations = g_allocationCount;

    EXPECT_EQ(acquireWriteBlock(*state), nullptr);

    EXPECT_EQ(g_allocationCount, allocations);
    EXPECT_EQ(state->blockCount, kMaxBlocks);
    EXPECT_EQ(state->readPos, 5);
    for (int i = 0; i < kMaxBlocks; ++i) {
        EXPECT_EQ(state->blocks[i], held[i]);
    }

    // A full queue pops like any other: the front block goes to the back.
    popBlock(*state);
    EXPECT_EQ(state->blocks[0], held[1]);
    EXPECT_EQ(state->blocks[kMaxBlocks - 1], held[0]);
    // The pop left one slot free at the end, and it holds the block just consumed, so that block
    // is written next.
    EXPECT_EQ(acquireWriteBlock(*state), held[0]);
}

TEST_F(BlockQueue, FailedAllocationChangesNothing) {
    OutputBlock* first = acquireWriteBlock(*state);
    OutputBlock* second = nullptr;
    {
        // The failure is confined to this scope, so the checks below run with normal allocation.
        NothrowAllocationFailure failure;
        second = acquireWriteBlock(*state);
    }
    EXPECT_EQ(second, nullptr);
    // Counting the block before the allocation succeeded would leave a null slot among the filled
    // ones.
    EXPECT_EQ(state->blockCount, 1);
    expectSlots({first});
}

TEST_F(BlockQueue, FreeOnAFreshQueueDoesNothing) {
    const long releases = g_releaseCount;
    freeBlockQueue(*state);
    EXPECT_EQ(g_releaseCount, releases);
    EXPECT_EQ(state->blockCount, 0);
    EXPECT_EQ(state->readPos, 0);
    expectSlots({});
}

// Three blocks are held, two filled and one spare, and all three are released. blockCount stays 2
// although its slots are now null, so the queue needs resetBlockQueue before it is used again.
TEST_F(BlockQueue, FreeReleasesFilledAndSpareBlocksButKeepsTheCounts) {
    acquireWriteBlock(*state);
    acquireWriteBlock(*state);
    acquireWriteBlock(*state);
    popBlock(*state);
    state->readPos = 7;
    const long releases = g_releaseCount;

    freeBlockQueue(*state);

    EXPECT_EQ(g_releaseCount, releases + 3);
    expectSlots({});
    EXPECT_EQ(state->blockCount, 2);
    EXPECT_EQ(state->readPos, 7);
}

TEST_F(BlockQueue, ResetReleasesHeldBlocksAndEmptiesTheQueue) {
    acquireWriteBlock(*state);
    acquireWriteBlock(*state);
    state->readPos = 9;
    const long releases = g_releaseCount;

    resetBlockQueue(*state);

    EXPECT_EQ(g_releaseCount, releases + 2);
    expectSlots({});
    EXPECT_EQ(state->blockCount, 0);
    EXPECT_EQ(state->readPos, 0);
}

// Streaming with at most n blocks queued keeps exactly n allocated.
TEST_F(BlockQueue, RecyclingKeepsAsManyBlocksAsTheLongestQueue) {
    const long allocations = g_allocationCount;
    for (int round = 0; round < 50; ++round) {
        // The depth cycles through 1 to 5, so the 50 rounds acquire 150 blocks in all but allocate
        // only the 5 of the deepest round.
        const int depth = 1 + round % 5;
        while (state->blockCount < depth) {
            ASSERT_NE(acquireWriteBlock(*state), nullptr);
        }
        while (state->blockCount > 0) {
            popBlock(*state);
        }
    }
    EXPECT_EQ(g_allocationCount, allocations + 5);
    for (int i = 0; i < kMaxBlocks; ++i) {
        EXPECT_EQ(state->blocks[i] != nullptr, i < 5) << i;
    }
}

// Reserving fills only null slots after the queued and spare blocks, in
// order, stops at a failed allocation without a gap, and never goes past
// kMaxBlocks; the reserved blocks are then taken without allocating.
TEST_F(BlockQueue, ReserveAddsSparesBehindQueuedOnes) {
    OutputBlock* queued = acquireWriteBlock(*state);
    // The number is a total, not an addition: with one block queued, asking for 3 fills slots 1
    // and 2 only.
    ASSERT_TRUE(reserveBlocks(*state, 3));
    EXPECT_EQ(state->blockCount, 1);
    EXPECT_EQ(state->blocks[0], queued);
    ASSERT_NE(state->blocks[2], nullptr);
    EXPECT_EQ(state->blocks[3], nullptr);

    const long allocations = g_allocationCount;
    EXPECT_TRUE(reserveBlocks(*state, 2));  // already there
    // These two calls use up both spares, so three blocks are now queued and slot 3 is the first
    // null one.
    EXPECT_NE(acquireWriteBlock(*state), nullptr);
    EXPECT_NE(acquireWriteBlock(*state), nullptr);
    EXPECT_EQ(g_allocationCount, allocations);
    {
        NothrowAllocationFailure failing;
        EXPECT_FALSE(reserveBlocks(*state, 5));
    }
    EXPECT_EQ(state->blocks[3], nullptr);
    // A request beyond the array is cut to kMaxBlocks and still counts as met.
    EXPECT_TRUE(reserveBlocks(*state, kMaxBlocks + 10));
    EXPECT_NE(state->blocks[kMaxBlocks - 1], nullptr);
    EXPECT_EQ(state->blockCount, 3);
}

}  // namespace
