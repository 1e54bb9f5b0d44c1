// Failing each allocation of a create function in turn (libebur128's way
// of testing its out-of-memory paths), over the counting allocator.
#pragma once

#include <gtest/gtest.h>

#include "support/alloc_counter.h"

// Whether create() copes with every allocation failing in turn: it returns
// null (no exception, nothing left allocated) when one of its allocations
// fails, and an object once none does. destroy() releases that object.
template <typename Create, typename Destroy>
::testing::AssertionResult nullOnEveryAllocationFailure(Create create, Destroy destroy) {
    for (long index = 0;; ++index) {
        const long allocated = g_allocationCount, released = g_releaseCount;
        failAllocationAt(index);
        decltype(create()) made = nullptr;
        try {
            made = create();
        } catch (...) {
            disarmAllocationFailure();
            return ::testing::AssertionFailure() << "an exception when allocation " << index << " failed";
        }
        const bool failed = disarmAllocationFailure();
        if (!failed) {
            if (!made) return ::testing::AssertionFailure() << "null with every allocation granted";
            destroy(made);
            return ::testing::AssertionSuccess() << index << " allocations";
        }
        if (made) {
            destroy(made);
            return ::testing::AssertionFailure() << "an object although allocation " << index << " failed";
        }
        if (g_allocationCount - allocated != g_releaseCount - released)
            return ::testing::AssertionFailure() << "a leak when allocation " << index << " failed";
    }
}

