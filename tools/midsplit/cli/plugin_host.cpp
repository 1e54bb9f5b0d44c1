/*
 * Finds the plug-in library, loads it and hands out its modules. defaultPluginPath only proposes a
 * path; openPlugin loads one and fills a LoadedPlugin with the library handle and the header the
 * library returns. moduleAt calls through that header unchecked, so openPlugin must have returned
 * true first.
 */
#include "tools/midsplit/cli/plugin_host.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#ifndef MIDSPLIT_PLUGIN_FILE
#define MIDSPLIT_PLUGIN_FILE "dsp_midsplit.so"
#endif
// Where `cmake --install` puts the library, from the installed midsplit's folder.
#ifndef MIDSPLIT_PLUGIN_INSTALLED
#define MIDSPLIT_PLUGIN_INSTALLED "../lib/midsplit"
#endif

std::string defaultPluginPath() {
    char exe[PATH_MAX];
    // readlink writes no terminating null, so the string below is built from the returned length;
    // on failure dir stays ".".
    const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string dir = ".";
    if (length > 0) {
        const std::string path(exe, std::size_t(length));
        const std::size_t slash = path.find_last_of('/');
        if (slash != std::string::npos) dir = path.substr(0, slash);
    }
    const std::string beside = dir + "/" + MIDSPLIT_PLUGIN_FILE;
    const std::string installed = dir + "/" + MIDSPLIT_PLUGIN_INSTALLED + "/" + MIDSPLIT_PLUGIN_FILE;
    // The installed copy is chosen only when nothing lies beside the executable; with neither
    // present, the path beside it is returned.
    if (access(beside.c_str(), F_OK) != 0 && access(installed.c_str(), F_OK) == 0) return installed;
    return beside;
}

bool openPlugin(const std::string& path, LoadedPlugin& plugin, std::string& error) {
    plugin = LoadedPlugin{};
    plugin.path = path;
    // A bare name would make dlopen search the system's library path.
    const std::string openName = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW makes an unresolved function fail here, with a message, instead of at a later call
    // into the library.
    plugin.library = dlopen(openName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!plugin.library) {
        const char* why = dlerror();
        error = "cannot load the plug-in '" + path + "': " + (why ? why : "unknown error") +
                " (give the library's path with --plugin PATH)";
        return false;
    }
    auto getHeader = reinterpret_cast<WinampDspGetHeaderFunction>(dlsym(plugin.library, "winampDSPGetHeader2"));
    if (!getHeader) {
        error = "'" + path + "' is not a DSP plug-in: it has no winampDSPGetHeader2";
        return false;
    }
    plugin.header = getHeader();
    if (!plugin.header || plugin.header->version != kDspHeaderVersion || !plugin.header->getModule) {
        error = "'" + path + "' is not a DSP plug-in of header version 0x20";
        return false;
    }
    return true;
}

winampDSPModule* moduleAt(const LoadedPlugin& plugin, int index) {
    winampDSPModule* module = plugin.header->getModule(index);
    if (module) {
        module->hwndParent = nullptr;  // no window: the About text goes to standard output
        module->hDllInstance = plugin.library;
    }
    return module;
}
