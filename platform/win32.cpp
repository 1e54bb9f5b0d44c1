// Win32 services of the plug-in: the DllMain hook, the engine mutex, the
// About message box and the delayed self-release after Quit.
#include <windows.h>

#include "platform/platform.h"

namespace {

HMODULE ownModule = nullptr;  // this DLL, as given to DllMain at attach

// Stand-in for the mutex should CreateMutexA ever fail at attach: a
// recursive spin lock on an interlocked owner id, so callbacks stay apart.
volatile LONG fallbackOwner = 0;  // thread id of the holder, 0 = free
LONG fallbackDepth = 0;           // recursion depth, touched by the holder only

void acquireFallback() {
    const LONG me = LONG(GetCurrentThreadId());
    if (fallbackOwner == me) {
        ++fallbackDepth;
        return;
    }
    while (InterlockedCompareExchange(&fallbackOwner, me, 0) != 0) Sleep(1);
    fallbackDepth = 1;
}

void releaseFallback() {
    if (--fallbackDepth == 0) InterlockedExchange(&fallbackOwner, 0);
}

// Sleeps, then drops the reference its own Quit took and ends in one step,
// so no code of this DLL runs after the reference is gone.
DWORD WINAPI releaseLibraryThread(LPVOID library) {
    Sleep(kLibraryHoldMilliseconds);
    FreeLibraryAndExitThread(static_cast<HMODULE>(library), 0);
    return 0;
}

}  // namespace

PlatformLock* createPlatformLock() {
    return reinterpret_cast<PlatformLock*>(CreateMutexA(nullptr, FALSE, nullptr));
}

void acquirePlatformLock(PlatformLock* lock) {
    if (!lock) return acquireFallback();
    // WAIT_ABANDONED also hands over ownership: a lock left by a thread
    // that ended counts as free.
    WaitForSingleObject(reinterpret_cast<HANDLE>(lock), INFINITE);
}

void releasePlatformLock(PlatformLock* lock) {
    if (!lock) return releaseFallback();
    ReleaseMutex(reinterpret_cast<HANDLE>(lock));
}

void showMessageBox(void* owner, const char* text, const char* caption) {
    MessageBoxA(static_cast<HWND>(owner), text, caption, MB_OK);
}

void holdLibraryAfterQuit(void* module) {
    HMODULE self = module ? static_cast<HMODULE>(module) : ownModule;
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(self, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    HMODULE reference = LoadLibraryA(path);
    if (!reference) return;
    // The thread owns this reference; if it cannot start, the reference stays
    // and the DLL remains loaded until the process ends.
    HANDLE thread = CreateThread(nullptr, 0, releaseLibraryThread, reference, 0, nullptr);
    if (thread) CloseHandle(thread);
}

void sleepMilliseconds(unsigned milliseconds) { Sleep(milliseconds); }

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        ownModule = instance;
        onLibraryLoad();
    } else if (reason == DLL_PROCESS_DETACH) {
        onLibraryUnload(reserved != nullptr);  // non-null: the process is ending
    }
    return TRUE;
}
