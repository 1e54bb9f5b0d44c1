// callbackLock: the one process-wide lock that every module callback but the
// About box holds for its whole run (the extraction modules' Init and Quit,
// every module's ModifySamples), so that the extraction modules' one engine
// has one user at a time and the unload waits for every callback in flight
// (callback_lock.cpp). Created when the library is loaded, destroyed at its
// unload unless a callback is still waiting for it.
#pragma once

void lockCallbacks();
void unlockCallbacks();

// Holds callbackLock for the lifetime of a scope.
struct CallbackLockScope {
    CallbackLockScope() { lockCallbacks(); }
    ~CallbackLockScope() { unlockCallbacks(); }
    CallbackLockScope(const CallbackLockScope&) = delete;
    CallbackLockScope& operator=(const CallbackLockScope&) = delete;
};
