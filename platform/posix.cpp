// POSIX services of the native build: a library constructor and destructor
// for the load and unload duties, a robust recursive mutex, the About text on
// standard output, and the hold after Quit.
#include <dlfcn.h>
#include <pthread.h>
#include <sys/mman.h>
#include <time.h>

#include <cerrno>
#include <cstdio>

#include "platform/platform.h"

struct PlatformLock {
    pthread_mutex_t mutex;
};

namespace {

void* heldReference = nullptr;  // extra reference to this library, kept once taken

}  // namespace

// The mutex lives in a page of its own, not in the library's data: an unload
// that finds a thread still waiting keeps it locked for good, and a locked
// robust mutex stays linked into the owning thread's robust list, which glibc
// and the kernel walk on that thread's later locks and at its exit. Inside
// the library it would leave that list pointing into unmapped memory once
// the library goes. Otherwise the unload unlocks it, which takes it off the
// list, and unmaps the page (destroyPlatformLock).
PlatformLock* createPlatformLock() {
    void* page = mmap(nullptr, sizeof(PlatformLock), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) return nullptr;
    auto* lock = static_cast<PlatformLock*>(page);
    pthread_mutexattr_t attributes;
    int result = pthread_mutexattr_init(&attributes);
    if (result == 0) {
        // Recursive like a Win32 mutex; robust so that a lock left held by a
        // thread that ended is handed to the next waiter.
        pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
        pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
        result = pthread_mutex_init(&lock->mutex, &attributes);
        pthread_mutexattr_destroy(&attributes);
    }
    if (result != 0) {
        munmap(page, sizeof(PlatformLock));
        return nullptr;
    }
    return lock;
}

void acquirePlatformLock(PlatformLock* lock) {
    if (!lock) return;
    if (pthread_mutex_lock(&lock->mutex) == EOWNERDEAD) pthread_mutex_consistent(&lock->mutex);
}

void releasePlatformLock(PlatformLock* lock) {
    if (lock) pthread_mutex_unlock(&lock->mutex);
}

void destroyPlatformLock(PlatformLock* lock) {
    if (!lock) return;
    pthread_mutex_unlock(&lock->mutex);
    pthread_mutex_destroy(&lock->mutex);
    munmap(lock, sizeof(PlatformLock));
}

void showMessageBox(void*, const char* text, const char*) {
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Without a way for a thread to drop the last reference to the library that
// holds its own code and end in one step, the hold is one extra reference,
// taken at the first Quit and kept until the process ends: the code stays
// mapped at least as long as required, and repeated Quits add nothing.
void prepareLibraryHold() {}

void holdLibraryAfterQuit(void*) {
    if (heldReference) return;
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&holdLibraryAfterQuit), &info) == 0 || !info.dli_fname) return;
    heldReference = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
}

__attribute__((constructor)) static void libraryConstructor() { onLibraryLoad(); }
void sleepMilliseconds(unsigned milliseconds) {
    timespec duration{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L};
    while (nanosleep(&duration, &duration) != 0 && errno == EINTR) {
    }
}

// Runs at dlclose and at exit alike; telling them apart is not possible here,
// so the exit may take the short wait for returning callbacks too.
__attribute__((destructor)) static void libraryDestructor() { onLibraryUnload(false); }
