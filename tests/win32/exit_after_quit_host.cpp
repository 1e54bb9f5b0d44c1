// A player that exits right after Quit: loads the plug-in, starts a module,
// plays a few buffers, stops it and returns from main at once, so the
// process ends while the hold taken at Quit is still running. Run many times
// by exit_after_quit.sh, which counts the runs that did not end cleanly.
//
//   exit_after_quit_host.exe [module] [release]
// module: 0 .. 4 (default 1, the center); release: 1 = FreeLibrary before
// exiting (default), 0 = exit with the library still loaded.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "support/plugin_loader.h"

int main(int argc, char** argv) {
    const int index = argc > 1 ? std::atoi(argv[1]) : 1;
    const bool release = argc > 2 ? std::atoi(argv[2]) != 0 : true;
    PluginLibrary library = loadPlugin(pluginPath());
    if (!library.header || !library.header->getModule(index)) {
        std::fprintf(stderr, "cannot load module %d of %s\n", index, pluginPath());
        return 2;
    }
    winampDSPModule* module = library.header->getModule(index);
    module->hDllInstance = library.handle;
    if (module->Init(module) != 0) return 3;
    std::vector<short> pcm(2 * 1024);
    for (int call = 0; call < 10; ++call) {
        for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = short(i * 37 + call);
        module->ModifySamples(module, pcm.data(), 1024, 16, 2, 44100);
    }
    module->Quit(module);
    if (release) unloadPlugin(library);
    return 0;
}
