#include "player_plugin/engine_lock.h"

#include <atomic>

#include "platform/platform.h"
#include "player_plugin/callbacks.h"

namespace {

PlatformLock* engineLock = nullptr;

// Callbacks between lockEngine and the end of unlockEngine, and whether any
// callback ever ran: what the unload has to wait for.
std::atomic<int> callbacksInside{0};
std::atomic<bool> callbacksRan{false};

// A callback that has released the lock still returns through a few
// instructions of this library; this much time lets it leave before the
// code is unmapped.
constexpr unsigned kReturnMilliseconds = 20;
constexpr int kReturnPolls = 100;  // at most a second for callbacks past the lock

}  // namespace

void onLibraryLoad() { engineLock = createPlatformLock(); }

// The unload proceeds only once no callback holds the lock; it is then kept,
// so that no callback can start on a library that is going away, and the
// blocks of a player that released the library without Quit are freed.
// Callbacks that released it are given time to return out of the library's
// code (a thread that stays blocked on the kept lock never returns, so the
// wait for them is bounded). At process end the other threads are already
// gone, the lock with them, and the system takes the memory back.
void onLibraryUnload(bool processEnding) {
    if (processEnding) return;
    acquirePlatformLock(engineLock);
    releaseEngineAtUnload();
    if (!callbacksRan) return;
    for (int poll = 0; poll < kReturnPolls && callbacksInside > 0; ++poll) sleepMilliseconds(10);
    sleepMilliseconds(kReturnMilliseconds);
}

void lockEngine() {
    ++callbacksInside;
    callbacksRan = true;
    acquirePlatformLock(engineLock);
}

void unlockEngine() {
    releasePlatformLock(engineLock);
    --callbacksInside;
}
