// The output block queue. Slot 0 is always the front; reading never copies
// frames between blocks, and consumed blocks are parked behind the queued
// ones so that steady streaming reuses them instead of allocating.
#include "engine/block_queue.h"

#include <new>

void resetBlockQueue(EngineState& state) {
    freeBlockQueue(state);
    state.blockCount = 0;
    state.readPos = 0;
}

void freeBlockQueue(EngineState& state) {
    for (OutputBlock*& slot : state.blocks) {
        delete slot;
        slot = nullptr;
    }
}

OutputBlock* acquireWriteBlock(EngineState& state) {
    if (state.blockCount < 0 || state.blockCount >= kMaxBlocks) {
        return nullptr;
    }
    OutputBlock*& slot = state.blocks[state.blockCount];
    if (slot == nullptr) {
        slot = new (std::nothrow) OutputBlock;
        if (slot == nullptr) {
            return nullptr;
        }
    }
    ++state.blockCount;
    return slot;
}

void popBlock(EngineState& state) {
    if (state.blockCount <= 0) {
        return;
    }
    --state.blockCount;
    state.readPos = 0;
    if (state.blockCount == 0) {
        return;  // the consumed block stays in slot 0 and is written next
    }
    OutputBlock* consumed = state.blocks[0];
    for (int i = 1; i < kMaxBlocks; ++i) {
        state.blocks[i - 1] = state.blocks[i];
    }
    state.blocks[kMaxBlocks - 1] = nullptr;
    int spare = state.blockCount;
    while (state.blocks[spare] != nullptr) {
        ++spare;  // step over spare blocks; slot kMaxBlocks - 1 is null
    }
    state.blocks[spare] = consumed;
}

// Slots are filled, then spare, then null: allocating the first null slots
// in order, and stopping at a failure, keeps that order.
bool reserveBlocks(EngineState& state, int count) {
    if (count > kMaxBlocks) count = kMaxBlocks;
    for (int i = 0; i < count; ++i) {
        if (state.blocks[i] == nullptr) state.blocks[i] = new (std::nothrow) OutputBlock;
        if (state.blocks[i] == nullptr) return false;
    }
    return true;
}
