// Loading the DSP plug-in at run time and reaching its modules, the way the
// player does: the one export winampDSPGetHeader2, the header, getModule.
//
// The library stays loaded until the process ends (a module's Quit may keep
// work running in the library for a while after it returns). Module records
// belong to the library; moduleAt fills in the two handles the host owes a
// module before its callbacks are used. Single-threaded use.
#pragma once

#include <string>

#include "interfaces/winamp_dsp.h"

struct LoadedPlugin {
    void* library = nullptr;  // dlopen handle, also given to modules as hDllInstance
    winampDSPHeader* header = nullptr;
    std::string path;
};

// The plug-in file beside the running executable, or where `cmake --install`
// puts it relative to the installed executable (../lib/midsplit/).
std::string defaultPluginPath();

bool openPlugin(const std::string& path, LoadedPlugin& plugin, std::string& error);

// Module `index` ready for use, or null past the last one.
winampDSPModule* moduleAt(const LoadedPlugin& plugin, int index);
