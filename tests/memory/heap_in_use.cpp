// Bytes allocated on the heap by anyone in the process right now.
#include "memory/heap_in_use.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <malloc.h>
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#include <cstddef>
// The sanitizers' allocators replace malloc; they report what they hold.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#define MIDSPLIT_SANITIZER_HEAP 1
#endif
#endif

long heapInUse() {
#if defined(_WIN32)
    // The run-time library's heaps are among the process's heaps.
    HANDLE heaps[64];
    const DWORD count = GetProcessHeaps(64, heaps);
    long total = 0;
    for (DWORD i = 0; i < count && i < 64; ++i) {
        PROCESS_HEAP_ENTRY entry;
        entry.lpData = nullptr;
        if (!HeapLock(heaps[i])) continue;
        while (HeapWalk(heaps[i], &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) total += long(entry.cbData);
        HeapUnlock(heaps[i]);
    }
    return total;
#elif defined(MIDSPLIT_SANITIZER_HEAP)
    return long(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = mallinfo2();
    return long(info.uordblks + info.hblkhd);
#endif
}

