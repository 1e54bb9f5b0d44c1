// A plug-in binary loaded at run time and one of its exports: LoadLibraryA /
// GetProcAddress on Windows, dlopen / dlsym elsewhere. Closed when the last
// shared_ptr goes.
#pragma once

#include <memory>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

using Library = std::shared_ptr<void>;

inline Library openLibrary(const std::string& path, std::string& error) {
#ifdef _WIN32
    void* handle = reinterpret_cast<void*>(LoadLibraryA(path.c_str()));
    if (!handle) error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
    return handle ? Library(handle, [](void* h) { FreeLibrary(reinterpret_cast<HMODULE>(h)); }) : nullptr;
#else
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) error = dlerror();
    return handle ? Library(handle, [](void* h) { dlclose(h); }) : nullptr;
#endif
}

inline void* librarySymbol(const Library& library, const char* name) {
#ifdef _WIN32
    return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(library.get()), name));
#else
    return dlsym(library.get(), name);
#endif
}
