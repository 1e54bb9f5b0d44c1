// Counts the output blocks the engine allocates and releases, through
// replacements of the global allocation functions for this test binary.
// An allocation of exactly sizeof(OutputBlock) bytes is a block: nothing
// else in the engine allocates that size.
#pragma once

struct BlockCounts {
    long allocated = 0;  // blocks allocated so far
    long released = 0;   // blocks released so far
    long live() const { return allocated - released; }
};

BlockCounts blockCounts();
