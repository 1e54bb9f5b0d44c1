// engineLock: the one process-wide lock that serialises the extraction
// modules' Init and Quit and every module's ModifySamples, each for its
// whole run. Created when the library is loaded, destroyed at its unload
// unless a callback is still waiting for it.
#pragma once

void lockEngine();
void unlockEngine();

// Holds engineLock for the lifetime of a scope.
struct EngineLockScope {
    EngineLockScope() { lockEngine(); }
    ~EngineLockScope() { unlockEngine(); }
    EngineLockScope(const EngineLockScope&) = delete;
    EngineLockScope& operator=(const EngineLockScope&) = delete;
};
