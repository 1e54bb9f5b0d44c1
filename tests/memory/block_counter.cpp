/*
 * Replaces the global new and delete operators so that output blocks can be told apart from other
 * allocations by size. Every new form goes through allocate, which stores the requested size in
 * front of the memory it returns; every delete form goes through release, which steps back to that
 * size, so both sides count by the same number.
 */
#include "block_counter.h"

#include <cstddef>
#include <cstdlib>
#include <new>

#include "engine/engine_state.h"

namespace {

// Single-threaded tests only read these between calls.
long allocatedBlocks = 0;
long releasedBlocks = 0;

// malloc_usable_size is not portable, so every allocation carries its size
// in a header of its own, kept at max_align_t alignment.
constexpr std::size_t kHeader = alignof(std::max_align_t);

void* allocate(std::size_t size) {
    // Calling malloc rather than new keeps the replaced operators from recursing. The header also
    // makes a zero-byte request a real allocation with its own address.
    auto* raw = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (!raw) return nullptr;
    *reinterpret_cast<std::size_t*>(raw) = size;
    if (size == sizeof(OutputBlock)) ++allocatedBlocks;
    return raw + kHeader;
}

void release(void* pointer) {
    // Deleting null is legal, and there is no header in front of it to read.
    if (!pointer) return;
    auto* raw = static_cast<unsigned char*>(pointer) - kHeader;
    if (*reinterpret_cast<std::size_t*>(raw) == sizeof(OutputBlock)) ++releasedBlocks;
    std::free(raw);
}

void* allocateOrThrow(std::size_t size) {
    void* pointer = allocate(size);
    if (!pointer) throw std::bad_alloc();
    return pointer;
}

}  // namespace

// The totals are never reset, so a test compares two readings.
BlockCounts blockCounts() { return BlockCounts{allocatedBlocks, releasedBlocks}; }

void* operator new(std::size_t size) { return allocateOrThrow(size); }
void* operator new[](std::size_t size) { return allocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* pointer) noexcept { release(pointer); }
void operator delete[](void* pointer) noexcept { release(pointer); }
// The size argument is ignored because the header already holds it.
void operator delete(void* pointer, std::size_t) noexcept { release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { release(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { release(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { release(pointer); }
