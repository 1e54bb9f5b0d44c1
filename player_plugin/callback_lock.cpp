#include "player_plugin/callback_lock.h"

#include <atomic>

#include "platform/platform.h"
#include "player_plugin/callbacks.h"

namespace {

PlatformLock* callbackLock = nullptr;

// Callbacks between lockCallbacks and the end of unlockCallbacks, and whether any
// callback ever ran: what the unload has to wait for.
std::atomic<int> callbacksInside{0};
std::atomic<bool> callbacksRan{false};
// Set by the unload under the lock: a callback that starts later never takes
// the lock, which may be gone, and stays where it is instead.
std::atomic<bool> closed{false};

// A callback that has released the lock still returns through a few
// instructions of this library; this much time lets it leave before the
// code is unmapped.
constexpr unsigned kReturnMilliseconds = 20;
constexpr int kReturnPolls = 100;  // at most a second for callbacks past the lock

}  // namespace

void onLibraryLoad() { callbackLock = createPlatformLock(); }

// The unload proceeds only once no callback holds the lock; from then on no
// callback can start on a library that is going away, and the blocks of a
// player that released the library without Quit are freed. Callbacks that
// released the lock are given time to return out of the library's code (a
// thread that stays blocked on the lock never returns, so the wait for them
// is bounded). With none left inside, the lock is destroyed, so that loads
// and unloads leave nothing behind; a thread still blocked on it keeps it
// held for good. At process end the other threads are already gone, the
// lock with them, and the system takes the memory back.
void onLibraryUnload(bool processEnding) {
    if (processEnding) return;
    acquirePlatformLock(callbackLock);
    closed = true;
    releaseEngineAtUnload();
    if (callbacksRan) {
        for (int poll = 0; poll < kReturnPolls && callbacksInside > 0; ++poll) sleepMilliseconds(10);
        sleepMilliseconds(kReturnMilliseconds);
    }
    // Every callback counts itself in before it reads `closed`: one that is
    // not counted now will see it set and never touch the lock.
    if (callbacksInside == 0) {
        destroyPlatformLock(callbackLock);
        callbackLock = nullptr;
    }
}

void lockCallbacks() {
    ++callbacksInside;
    callbacksRan = true;
    while (closed) sleepMilliseconds(1000000);  // the library is going away: never run
    acquirePlatformLock(callbackLock);
}

void unlockCallbacks() {
    releasePlatformLock(callbackLock);
    --callbacksInside;
}
