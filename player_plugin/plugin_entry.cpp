// The library's one export, its header and its module table: one module per
// player entry of the effect table, in table order.
#include "effects/effect_table.h"
#include "midsplit_version.h"
#include "player_plugin/callbacks.h"
#include "interfaces/winamp_dsp.h"

#if defined(_WIN32)
#define MIDSPLIT_EXPORT  // exported through dsp_midsplit.def, undecorated
#else
#define MIDSPLIT_EXPORT __attribute__((visibility("default")))
#endif

namespace {

using ModifySamples = int (*)(winampDSPModule*, short*, int, int, int, int);

constexpr ModifySamples modifySamplesFor(const EffectInfo& effect) {
    if (effect.kind == EffectKind::VocalRemover) return vocalRemoverModifySamples;
    if (effect.kind == EffectKind::Center) return effect.bassToSides ? centerBassModifySamples : centerModifySamples;
    return effect.bassToSides ? sidesBassModifySamples : sidesModifySamples;
}

// The player fills hwndParent and hDllInstance.
constexpr winampDSPModule moduleFor(const EffectInfo& effect) {
    return {effect.name,
            nullptr,
            nullptr,
            showAbout,
            usesEngine(effect.kind) ? extractionInit : vocalRemoverInit,
            modifySamplesFor(effect),
            usesEngine(effect.kind) ? extractionQuit : vocalRemoverQuit,
            nullptr};
}

// Static records, built at compile time.
auto modules = effectRecords<winampDSPModule, kPlayerModuleCount>(moduleFor);

winampDSPModule* getModuleByIndex(int which) {
    return which >= 0 && which < kPlayerModuleCount ? &modules[which] : nullptr;
}

winampDSPHeader header = {kDspHeaderVersion, "Midsplit v" MIDSPLIT_VERSION, getModuleByIndex};

}  // namespace

extern "C" MIDSPLIT_EXPORT winampDSPHeader* winampDSPGetHeader2() { return &header; }
