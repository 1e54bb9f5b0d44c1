// Loads the finished plug-in at run time and finds its export, as a player
// does: LoadLibraryA/GetProcAddress on Windows, dlopen/dlsym elsewhere.
#pragma once

#include "interfaces/winamp_dsp.h"

struct PluginLibrary {
    void* handle = nullptr;              // HMODULE or dlopen handle; null if loading failed
    winampDSPHeader* header = nullptr;   // from winampDSPGetHeader2, null if missing
};

// The plug-in under test: $MIDSPLIT_PLUGIN when set, else the library beside
// the test executable ("dsp_midsplit.dll" / "dsp_midsplit.so").
const char* pluginPath();

PluginLibrary loadPlugin(const char* path);
void unloadPlugin(PluginLibrary& library);  // FreeLibrary / dlclose; handle becomes null

// Whether the library at path is mapped in this process right now (without
// loading it or adding a reference).
bool isPluginMapped(const char* path);
