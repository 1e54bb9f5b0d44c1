#include "host/engine_lock.h"

#include "platform/platform.h"

namespace {

PlatformLock* engineLock = nullptr;

}  // namespace

void onLibraryLoad() { engineLock = createPlatformLock(); }

// The unload proceeds only once no callback holds the lock; it is then kept,
// so that no callback can start on a library that is going away.
void onLibraryUnload() { acquirePlatformLock(engineLock); }

void lockEngine() { acquirePlatformLock(engineLock); }

void unlockEngine() { releasePlatformLock(engineLock); }
