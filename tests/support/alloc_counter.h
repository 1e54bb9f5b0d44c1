// Counters of the global operator new / delete replacements in
// alloc_counter.cpp, shared by the whole test binary that links them. Tests
// that do not read them are unaffected: the replacements only count and
// forward to malloc / free. failNothrowAllocations makes every nothrow new
// fail, to exercise the engine's allocation failure paths.
#pragma once

#include <atomic>

// Atomic: tests with several threads allocate at the same time.
extern std::atomic<long> g_allocationCount;
extern std::atomic<long> g_releaseCount;
extern bool g_failNothrowAllocations;

// Makes nothrow allocations fail for the lifetime of the object.
struct NothrowAllocationFailure {
    NothrowAllocationFailure() { g_failNothrowAllocations = true; }
    ~NothrowAllocationFailure() { g_failNothrowAllocations = false; }
    NothrowAllocationFailure(const NothrowAllocationFailure&) = delete;
    NothrowAllocationFailure& operator=(const NothrowAllocationFailure&) = delete;
};

// Fails one allocation, throwing or nothrow: the index-th from now (0: the
// next), as libebur128's tests fail each allocation in turn. Disarmed by
// the failure itself or by disarmAllocationFailure, which tells whether the
// failure happened.
void failAllocationAt(long index);
bool disarmAllocationFailure();

// The engine's output blocks among them: an allocation of exactly
// sizeof(OutputBlock) bytes is a block, as nothing else in the engine
// allocates that size.
struct BlockCounts {
    long allocated = 0;  // blocks allocated so far
    long released = 0;   // blocks released so far
    long live() const { return allocated - released; }
};

BlockCounts blockCounts();
