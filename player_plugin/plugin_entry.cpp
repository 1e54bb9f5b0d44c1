// The library's one export, its header and the table of its five modules.
#include "player_plugin/callbacks.h"
#include "player_plugin/winamp_dsp.h"

#if defined(_WIN32)
#define MIDSPLIT_EXPORT  // exported through dsp_midsplit.def, undecorated
#else
#define MIDSPLIT_EXPORT __attribute__((visibility("default")))
#endif

namespace {

constexpr int kModuleCount = 5;

// Static records; the player fills hwndParent and hDllInstance.
winampDSPModule modules[kModuleCount] = {
    {"Midsplit - Sides", nullptr, nullptr, showAbout, extractionInit, sidesModifySamples, extractionQuit, nullptr},
    {"Midsplit - Center", nullptr, nullptr, showAbout, extractionInit, centerModifySamples, extractionQuit, nullptr},
    {"Midsplit - Sides (Bass to Sides)", nullptr, nullptr, showAbout, extractionInit, sidesBassModifySamples,
     extractionQuit, nullptr},
    {"Midsplit - Center (Bass to Sides)", nullptr, nullptr, showAbout, extractionInit, centerBassModifySamples,
     extractionQuit, nullptr},
    {"Classic Vocal Remover", nullptr, nullptr, showAbout, vocalRemoverInit, vocalRemoverModifySamples,
     vocalRemoverQuit, nullptr},
};

winampDSPModule* getModuleByIndex(int which) {
    return which >= 0 && which < kModuleCount ? &modules[which] : nullptr;
}

winampDSPHeader header = {kDspHeaderVersion, "Midsplit v1.4.0", getModuleByIndex};

}  // namespace

extern "C" MIDSPLIT_EXPORT winampDSPHeader* winampDSPGetHeader2() { return &header; }
