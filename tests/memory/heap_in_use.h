// The process's heap as the tests of the plug-in's memory see it.
#pragma once

// Bytes allocated on the heap by anyone in the process right now: the
// process's heaps walked on Windows, the sanitizer's allocator under ASan and
// TSan, mallinfo2 otherwise.
long heapInUse();
