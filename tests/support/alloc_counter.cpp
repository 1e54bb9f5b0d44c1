// Replacement global allocation functions that count calls, so tests can
// show that the audio path stops allocating once the queue's slots are used,
// and how many output blocks a stream holds.
#include "support/alloc_counter.h"

#include <cstddef>
#include <algorithm>
#include <cstdlib>
#include <new>
#ifdef _WIN32
#include <malloc.h>
#endif

#include "engine/engine_state.h"

// Routes the replaced forms of operator new and delete into one plain and one aligned pair of
// allocate and release functions. An allocation first checks for an armed failure, then takes the
// size plus a header from the C heap, stores the size at the start and hands out the address just
// past the header. The matching release steps back by the same distance, reads the size and frees
// the raw address. The counters are atomics shared by all threads, and both pairs update the same
// ones.
std::atomic<long> g_allocationCount{0};
std::atomic<long> g_releaseCount{0};
// Fails the nothrow forms only; a plain bool, so set it while no other thread is allocating.
bool g_failNothrowAllocations = false;

namespace {

std::atomic<long> allocationsBeforeFailure{-1};  // -1: none armed
std::atomic<long> allocatedBlocks{0};
std::atomic<long> releasedBlocks{0};

// Every allocation carries its size in a header of its own, kept at
// max_align_t alignment, so a release knows whether it was a block.
constexpr std::size_t kHeader = alignof(std::max_align_t);

// Whether the armed failure is this allocation's.
bool failsNow() {
    // With 2 armed, two allocations read 2 and 1 and pass, and the third reads 0, fails and leaves
    // -1, so one arming fails one allocation. A lost exchange reloads left, so no two threads take
    // the same number.
    long left = allocationsBeforeFailure.load();
    while (left >= 0 && !allocationsBeforeFailure.compare_exchange_weak(left, left - 1)) {
    }
    return left == 0;
}

void* countedAllocate(std::size_t size) {
    if (failsNow()) return nullptr;
    // The header also makes a zero-byte request a real allocation with its own address.
    auto* raw = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (raw == nullptr) return nullptr;
    *reinterpret_cast<std::size_t*>(raw) = size;
    ++g_allocationCount;
    // A block is recognised by its size alone, so another allocation of exactly that size counts
    // too.
    if (size == sizeof(OutputBlock)) ++allocatedBlocks;
    return raw + kHeader;
}

void countedRelease(void* pointer) {
    // Deleting null is legal and has no header to read; it isn't counted.
    if (pointer == nullptr) return;
    auto* raw = static_cast<unsigned char*>(pointer) - kHeader;
    ++g_releaseCount;
    if (*reinterpret_cast<std::size_t*>(raw) == sizeof(OutputBlock)) ++releasedBlocks;
    std::free(raw);
}

// Over-aligned types (the engine's state, alignas(64)) come through the
// aligned forms: the same counting and failures, the header one alignment
// wide so the pointer stays aligned.
void* alignedRaw(std::size_t size, std::size_t alignment) {
#ifdef _WIN32
    return _aligned_malloc(size, alignment);
#else
    void* raw = nullptr;
    // posix_memalign reports failure through its return value, not through raw.
    return posix_memalign(&raw, alignment, size) == 0 ? raw : nullptr;
#endif
}

void alignedFree(void* raw) {
#ifdef _WIN32
    // Memory from _aligned_malloc must go back through _aligned_free, not free.
    _aligned_free(raw);
#else
    std::free(raw);
#endif
}

void* countedAllocateAligned(std::size_t size, std::align_val_t align) {
    // The header is one alignment wide and must hold a size_t, so smaller alignments are raised.
    // With alignment 64, a 200-byte request takes 264 bytes and the caller gets raw + 64.
    const std::size_t alignment = std::max(std::size_t(align), sizeof(std::size_t));
    if (failsNow()) return nullptr;
    auto* raw = static_cast<unsigned char*>(alignedRaw(size + alignment, alignment));
    if (raw == nullptr) return nullptr;
    *reinterpret_cast<std::size_t*>(raw) = size;
    ++g_allocationCount;
    if (size == sizeof(OutputBlock)) ++allocatedBlocks;
    return raw + alignment;
}

void countedReleaseAligned(void* pointer, std::align_val_t align) {
    if (pointer == nullptr) return;
    // Must give the same value as at allocation, or the step back misses the header.
    const std::size_t alignment = std::max(std::size_t(align), sizeof(std::size_t));
    auto* raw = static_cast<unsigned char*>(pointer) - alignment;
    ++g_releaseCount;
    if (*reinterpret_cast<std::size_t*>(raw) == sizeof(OutputBlock)) ++releasedBlocks;
    alignedFree(raw);
}

void* countedAllocateAlignedOrThrow(std::size_t size, std::align_val_t align) {
    void* pointer = countedAllocateAligned(size, align);
    if (pointer == nullptr) throw std::bad_alloc();
    return pointer;
}

void* countedAllocateAlignedNothrow(std::size_t size, std::align_val_t align) {
    // Returns before failsNow, so a refusal here doesn't use up the armed countdown.
    if (g_failNothrowAllocations) return nullptr;
    return countedAllocateAligned(size, align);
}

void* countedAllocateOrThrow(std::size_t size) {
    void* pointer = countedAllocate(size);
    if (pointer == nullptr) throw std::bad_alloc();
    return pointer;
}

void* countedAllocateNothrow(std::size_t size) {
    if (g_failNothrowAllocations) return nullptr;
    return countedAllocate(size);
}

}  // namespace

// Counts from 0: 0 fails the very next allocation, and a negative index arms nothing.
void failAllocationAt(long index) { allocationsBeforeFailure = index; }

// True if the armed failure has already struck or none was armed; false if it was still pending,
// as when 5 was armed and only three allocations followed.
bool disarmAllocationFailure() { return allocationsBeforeFailure.exchange(-1) < 0; }

// Two separate loads, so the pair is consistent only while no other thread allocates or releases
// blocks.
BlockCounts blockCounts() { return BlockCounts{allocatedBlocks, releasedBlocks}; }

void* operator new(std::size_t size) { return countedAllocateOrThrow(size); }
void* operator new[](std::size_t size) { return countedAllocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return countedAllocateNothrow(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return countedAllocateNothrow(size); }

void operator delete(void* pointer) noexcept { countedRelease(pointer); }
void operator delete[](void* pointer) noexcept { countedRelease(pointer); }
// The size passed in is ignored; the header already holds it.
void operator delete(void* pointer, std::size_t) noexcept { countedRelease(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { countedRelease(pointer); }
// The language calls this form when a constructor throws inside a nothrow new.
void operator delete(void* pointer, const std::nothrow_t&) noexcept { countedRelease(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { countedRelease(pointer); }

void* operator new(std::size_t size, std::align_val_t a) { return countedAllocateAlignedOrThrow(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return countedAllocateAlignedOrThrow(size, a); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return countedAllocateAlignedNothrow(size, a);
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return countedAllocateAlignedNothrow(size, a);
}
void operator delete(void* pointer, std::align_val_t a) noexcept { countedReleaseAligned(pointer, a); }
void operator delete[](void* pointer, std::align_val_t a) noexcept { countedReleaseAligned(pointer, a); }
void operator delete(void* pointer, std::size_t, std::align_val_t a) noexcept { countedReleaseAligned(pointer, a); }
void operator delete[](void* pointer, std::size_t, std::align_val_t a) noexcept { countedReleaseAligned(pointer, a); }
void operator delete(void* pointer, std::align_val_t a, const std::nothrow_t&) noexcept {
    countedReleaseAligned(pointer, a);
}
void operator delete[](void* pointer, std::align_val_t a, const std::nothrow_t&) noexcept {
    countedReleaseAligned(pointer, a);
}
