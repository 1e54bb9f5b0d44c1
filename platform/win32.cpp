// Win32 services of the plug-in: the DllMain hook, the callback lock, the
// About message box and the hold after Quit.
#include <windows.h>

#include "platform/platform.h"

// The C++ run-time linked into this DLL allocates an emergency buffer for
// exceptions (about 18 KiB) when it starts and frees it only on request:
// without this call every load of the DLL would leave one on the heap.
namespace __gnu_cxx {
void __freeres() noexcept;
}

// A recursive lock owned by a thread id. Taking it while it is free is one
// interlocked exchange, in user space: a kernel mutex costs a system call on
// every take, which under wine is a round trip to its server (tens to
// hundreds of microseconds a call). Waiters sleep on an event; a waiter
// whose holder has ended without releasing takes the lock over, as an
// abandoned mutex would hand it on (a critical section would stay held).
struct PlatformLock {
    volatile LONG owner;    // thread id of the holder, 0 = free
    LONG depth;             // recursion depth, touched by the holder only
    volatile LONG waiters;  // threads waiting for the lock
    HANDLE wakeup;          // auto-reset event, set at release while someone waits; null: waiters poll
};

namespace {

HMODULE ownModule = nullptr;  // this DLL, as given to DllMain at attach
PlatformLock callbackLockRecord{};

// How often a waiter checks whether the holder has ended.
constexpr DWORD kHolderCheckMilliseconds = 50;

bool threadHasEnded(LONG threadId) {
    HANDLE thread = OpenThread(SYNCHRONIZE, FALSE, DWORD(threadId));
    if (!thread) return GetLastError() == ERROR_INVALID_PARAMETER;  // no thread of that id any more
    const bool ended = WaitForSingleObject(thread, 0) == WAIT_OBJECT_0;
    CloseHandle(thread);
    return ended;
}

void waitForLock(PlatformLock& lock, LONG me) {
    InterlockedIncrement(&lock.waiters);
    DWORD sinceCheck = 0;
    for (;;) {
        const LONG holder = InterlockedCompareExchange(&lock.owner, me, 0);
        if (holder == 0) break;
        if (lock.wakeup) {
            if (WaitForSingleObject(lock.wakeup, kHolderCheckMilliseconds) != WAIT_TIMEOUT) continue;
        } else if (Sleep(1), ++sinceCheck < kHolderCheckMilliseconds) {
            continue;
        }
        sinceCheck = 0;
        if (threadHasEnded(holder) && InterlockedCompareExchange(&lock.owner, me, holder) == holder) break;
    }
    InterlockedDecrement(&lock.waiters);
}

// The hold after Quit. Each Init readies one more release thread (alertable,
// doing nothing), and each Quit hands one of them a reference to this DLL
// through an asynchronous procedure call that holds the reference for
// kLibraryHoldMilliseconds, then drops it and ends the thread in one step,
// so no code of this DLL runs after the reference is gone. One thread per
// Init, so that every module started has its own for its Quit. Quit itself
// starts no thread: a player may exit right after Quit, and a thread
// starting while the process exits can die in its start-up (under wine it
// crashes the process). Touched under the callback lock only: Init, Quit and
// the unload all hold it.
constexpr int kMaxIdleReleaseThreads = 8;  // more Inits than modules without a Quit start no more
HANDLE idleReleaseThreads[kMaxIdleReleaseThreads] = {};  // started at Init, each waiting for a Quit's reference
int idleReleaseThreadCount = 0;
HANDLE releaseThreadStarted = nullptr;  // auto-reset event: a release thread runs
bool keptForGood = false;            // a Quit found no release thread: one reference kept until exit
constexpr DWORD kThreadStartMilliseconds = 5000;

DWORD WINAPI releaseThread(LPVOID) {
    SetEvent(releaseThreadStarted);
    for (;;) SleepEx(INFINITE, TRUE);  // runs holdThenRelease, or ExitThread from the unload
}

VOID CALLBACK holdThenRelease(ULONG_PTR reference) {
    Sleep(kLibraryHoldMilliseconds);
    FreeLibraryAndExitThread(reinterpret_cast<HMODULE>(reference), 0);
}

// The unload of a library whose Inits were not all followed by a Quit: the
// idle threads end through ExitThread called straight from their wait, never
// returning into this DLL's code, which is about to be unmapped.
void dismissIdleReleaseThreads() {
    for (; idleReleaseThreadCount > 0; --idleReleaseThreadCount) {
        HANDLE thread = idleReleaseThreads[idleReleaseThreadCount - 1];
        QueueUserAPC(reinterpret_cast<PAPCFUNC>(reinterpret_cast<void*>(&ExitThread)), thread, 0);
        CloseHandle(thread);
    }
}

}  // namespace

PlatformLock* createPlatformLock() {
    callbackLockRecord = PlatformLock{};
    callbackLockRecord.wakeup = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    return &callbackLockRecord;
}

void acquirePlatformLock(PlatformLock* lock) {
    const LONG me = LONG(GetCurrentThreadId());
    if (lock->owner == me) {
        ++lock->depth;
        return;
    }
    if (InterlockedCompareExchange(&lock->owner, me, 0) != 0) waitForLock(*lock, me);
    lock->depth = 1;
}

void releasePlatformLock(PlatformLock* lock) {
    if (--lock->depth > 0) return;
    InterlockedExchange(&lock->owner, 0);
    if (lock->waiters > 0 && lock->wakeup) SetEvent(lock->wakeup);
}

void destroyPlatformLock(PlatformLock* lock) {
    lock->depth = 1;
    releasePlatformLock(lock);
    if (lock->wakeup) CloseHandle(lock->wakeup);
    lock->wakeup = nullptr;
}

void showMessageBox(void* owner, const char* text, const char* caption) {
    MessageBoxA(static_cast<HWND>(owner), text, caption, MB_OK);
}

void prepareLibraryHold() {
    if (idleReleaseThreadCount == kMaxIdleReleaseThreads || !releaseThreadStarted) return;
    HANDLE thread = CreateThread(nullptr, 0, releaseThread, nullptr, 0, nullptr);
    if (!thread) return;
    // Started means past the system's thread start-up, which is what must
    // not be left running when the player exits after Quit.
    WaitForSingleObject(releaseThreadStarted, kThreadStartMilliseconds);
    idleReleaseThreads[idleReleaseThreadCount++] = thread;
}

void holdLibraryAfterQuit(void* module) {
    HMODULE self = module ? static_cast<HMODULE>(module) : ownModule;
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(self, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    HMODULE reference = LoadLibraryA(path);
    if (!reference) return;
    if (idleReleaseThreadCount > 0) {
        HANDLE thread = idleReleaseThreads[idleReleaseThreadCount - 1];
        if (QueueUserAPC(holdThenRelease, thread, reinterpret_cast<ULONG_PTR>(reference))) {
            CloseHandle(thread);  // it runs on its own now
            --idleReleaseThreadCount;
            return;
        }
    }
    // No release thread (more Quits than Inits, or none could be started):
    // the DLL stays loaded until the process ends.
    if (keptForGood) FreeLibrary(reference);  // another reference stays, so nothing is unmapped
    keptForGood = true;
}

void sleepMilliseconds(unsigned milliseconds) { Sleep(milliseconds); }

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        ownModule = instance;
        releaseThreadStarted = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        onLibraryLoad();
    } else if (reason == DLL_PROCESS_DETACH) {
        const bool processEnding = reserved != nullptr;  // the other threads are gone already
        onLibraryUnload(processEnding);
        if (!processEnding) {
            dismissIdleReleaseThreads();
            CloseHandle(releaseThreadStarted);
            __gnu_cxx::__freeres();
        }
    }
    return TRUE;
}
