// The platform services for tests that link the player's callbacks into the
// test program itself: single-threaded, no lock, no window, nothing to hold.
#include "platform/platform.h"

PlatformLock* createPlatformLock() { return nullptr; }
void acquirePlatformLock(PlatformLock*) {}
void releasePlatformLock(PlatformLock*) {}
void destroyPlatformLock(PlatformLock*) {}
void showMessageBox(void*, const char*, const char*) {}
void prepareLibraryHold() {}
void holdLibraryAfterQuit(void*) {}
void sleepMilliseconds(unsigned) {}
