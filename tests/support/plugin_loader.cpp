/*
 * Picks the plug-in's path, loads the library, calls its exported header function and releases it
 * again, with a Windows and a POSIX branch in each step. A failed load leaves both fields of
 * PluginLibrary null, while a library without the export keeps its handle beside a null header, so
 * handle and header are checked separately. The header comes from the library's own function, so
 * unloadPlugin clears it together with the handle.
 */
#include "support/plugin_loader.h"

#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#endif

const char* pluginPath() {
    const char* path = std::getenv("MIDSPLIT_PLUGIN");
    if (path && *path) return path;
#if defined(_WIN32)
    return "dsp_midsplit.dll";  // the executable's folder is searched first
#else
    static char besideExecutable[4096];
    // readlink writes no terminator; the 32 bytes held back leave room for it and for the 16 bytes
    // that strcpy may append.
    const ssize_t length = readlink("/proc/self/exe", besideExecutable, sizeof besideExecutable - 32);
    if (length <= 0) return "./dsp_midsplit.so";
    besideExecutable[length] = 0;
    char* slash = std::strrchr(besideExecutable, '/');
    std::strcpy(slash ? slash + 1 : besideExecutable, "dsp_midsplit.so");
    return besideExecutable;
#endif
}

PluginLibrary loadPlugin(const char* path) {
    PluginLibrary library;
#if defined(_WIN32)
    HMODULE module = LoadLibraryA(path);
    library.handle = module;
    if (!module) return library;
    auto entry = reinterpret_cast<WinampDspGetHeaderFunction>(
        reinterpret_cast<void*>(GetProcAddress(module, "winampDSPGetHeader2")));
#else
    library.handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library.handle) return library;
    auto entry = reinterpret_cast<WinampDspGetHeaderFunction>(dlsym(library.handle, "winampDSPGetHeader2"));
#endif
    if (entry) library.header = entry();
    return library;
}

void unloadPlugin(PluginLibrary& library) {
    if (!library.handle) return;
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(library.handle));
#else
    dlclose(library.handle);
#endif
    library.handle = nullptr;
    library.header = nullptr;
}

bool isPluginMapped(const char* path) {
#if defined(_WIN32)
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/') name = p + 1;
    return GetModuleHandleA(name) != nullptr;
#else
    // RTLD_NOLOAD still adds a reference when it succeeds; without the dlclose the query itself
    // would keep the library mapped.
    void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
#endif
}
