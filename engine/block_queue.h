// First-in, first-out queue of finished OutputBlocks, at most kMaxBlocks.
//
// Slots 0 .. blockCount-1 hold filled blocks, oldest first; spare (allocated,
// stale) blocks may follow; all later slots are null. readPos counts the
// frames of blocks[0] already delivered. A block is allocated only the first
// time its slot is used and is recycled afterwards, so steady streaming never
// allocates. Not thread safe: callers serialise access.
#pragma once

#include "engine/engine_state.h"

// Forgets every slot (all null), blockCount = 0, readPos = 0. Blocks still
// held are released first, so a reset never leaks.
void resetBlockQueue(EngineState& state);

// Releases every allocated block and nulls its slot; blockCount and readPos
// keep their values until the next resetBlockQueue.
void freeBlockQueue(EngineState& state);

// The block to fill next (the caller writes all kHop frames), appended to the
// queue; null when kMaxBlocks are queued or the allocation fails, in which
// case nothing changes.
OutputBlock* acquireWriteBlock(EngineState& state);

// Allocates blocks until count (at most kMaxBlocks) exist, queued or spare;
// the queued ones stay as they are. True when all are there.
bool reserveBlocks(EngineState& state, int count);

// Drops the front block after all its frames were read: blockCount - 1,
// readPos = 0, and the consumed block moves behind the remaining filled and
// spare blocks for reuse.
void popBlock(EngineState& state);
