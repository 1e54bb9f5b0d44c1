// The system services the host interface needs, one implementation per
// platform: win32.cpp (the real one, in the DLL) and posix.cpp (native build).
// Nothing else in the library includes a system header.
#pragma once

// Process-wide mutual exclusion. Acquiring waits without time limit; a lock
// left held by a thread that has ended counts as free. Recursive for the
// owning thread, like a Win32 mutex.
struct PlatformLock;
PlatformLock* createPlatformLock();  // null when the system has none to give (then no exclusion)
void acquirePlatformLock(PlatformLock* lock);
void releasePlatformLock(PlatformLock* lock);
// Releases a lock the caller holds and gives back what createPlatformLock
// took. No thread may be waiting on it or take it afterwards.
void destroyPlatformLock(PlatformLock* lock);

// Modal message box with a single OK button, owned by owner (may be null).
// Returns when the user closes it. The POSIX build writes the text to
// standard output instead, where a command-line host shows it.
void showMessageBox(void* owner, const char* text, const char* caption);

// Keeps this library loaded for kLibraryHoldMilliseconds more after the caller
// returns, through an extra reference that is dropped later by a thread of
// its own. module is this library's handle as the host gave it; null
// means the handle the system gave the library at load. Starts no thread:
// prepareLibraryHold, called at every Init, readies what the next hold
// needs. Both run under the callback lock.
constexpr unsigned kLibraryHoldMilliseconds = 2000;
void prepareLibraryHold();
void holdLibraryAfterQuit(void* module);

// Suspends the calling thread.
void sleepMilliseconds(unsigned milliseconds);

// Implemented by the host layer, called by the platform's library load and
// unload hook (DllMain, or a constructor and destructor). processEnding: the
// whole process is ending and its other threads are gone, not just this
// library being released.
void onLibraryLoad();
void onLibraryUnload(bool processEnding);
