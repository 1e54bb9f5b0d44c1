// Watching a buffer that a callback on another thread is writing: how a test
// knows that call has reached its output and so holds the callback lock.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <thread>

// Reads a sample the callback may be writing at that moment; the race is the
// point, so ThreadSanitizer is told to skip this read.
#if defined(__clang__) || defined(__GNUC__)
__attribute__((no_sanitize("thread")))
#endif
inline int32_t watchSample(const volatile int32_t* sample) {
    return *sample;
}

// Waits until the 32-bit word at index differs from before; false after a
// minute without change.
inline bool waitForChange(const int32_t* words, size_t index, int32_t before) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (watchSample(words + index) == before) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::yield();
    }
    return true;
}
