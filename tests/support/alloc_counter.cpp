// Replacement global allocation functions that count calls, so tests can
// show that the audio path stops allocating once the queue's slots are used.
#include "support/alloc_counter.h"

#include <cstdlib>
#include <new>

std::atomic<long> g_allocationCount{0};
std::atomic<long> g_releaseCount{0};
bool g_failNothrowAllocations = false;

namespace {

void* countedAllocate(std::size_t size) {
    ++g_allocationCount;
    return std::malloc(size == 0 ? 1 : size);
}

void countedRelease(void* pointer) {
    if (pointer != nullptr) {
        ++g_releaseCount;
        std::free(pointer);
    }
}

void* countedAllocateOrThrow(std::size_t size) {
    void* pointer = countedAllocate(size);
    if (pointer == nullptr) {
        throw std::bad_alloc();
    }
    return pointer;
}

void* countedAllocateNothrow(std::size_t size) {
    if (g_failNothrowAllocations) {
        return nullptr;
    }
    return countedAllocate(size);
}

}  // namespace

void* operator new(std::size_t size) { return countedAllocateOrThrow(size); }
void* operator new[](std::size_t size) { return countedAllocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return countedAllocateNothrow(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return countedAllocateNothrow(size); }

void operator delete(void* pointer) noexcept { countedRelease(pointer); }
void operator delete[](void* pointer) noexcept { countedRelease(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { countedRelease(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { countedRelease(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { countedRelease(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { countedRelease(pointer); }
