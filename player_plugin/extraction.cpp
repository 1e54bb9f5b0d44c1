// The extraction modules: one shared engine, four entries of the effect
// table, each run with the engine settings its kind and fixed bass mode give.
#include "effects/effect_table.h"
#include "effects/settings.h"
#include "engine/engine.h"
#include "player_plugin/callbacks.h"
#include "player_plugin/callback_lock.h"
#include "platform/platform.h"

namespace {

EngineState engine;  // the library's one engine, zero at load; touched under callbackLock only
bool ready = false;  // true from Init to Quit; while false audio passes through

int extractionModifySamples(const EffectInfo& effect, short* samples, int numsamples, int bps, int nch, int srate) {
    CallbackLockScope lock;
    int result = numsamples;
    if (isProcessableFormat(numsamples, bps, nch) && ready) {
        const EngineSettings settings = engineSettingsFor(effect.kind, fixedParams(effect), srate);
        if (!sameSettings(engineCurrentSettings(engine), settings)) engineConfigure(engine, settings);
        result = engineProcessPcm(engine, samples, numsamples, samples, bps);
    }
    return result;
}

const EffectInfo& entryOf(bool center, bool bassToSides) { return kEffects[extractionEffectIndex(center, bassToSides)]; }

}  // namespace

int extractionInit(winampDSPModule*) {
    CallbackLockScope lock;
    engineStart(engine);
    ready = true;
    prepareLibraryHold();  // so that Quit starts no thread
    return 0;
}

void extractionQuit(winampDSPModule* this_mod) {
    CallbackLockScope lock;
    engineStop(engine);
    ready = false;
    holdLibraryAfterQuit(this_mod ? this_mod->hDllInstance : nullptr);
}

void releaseEngineAtUnload() {
    engineStop(engine);
    ready = false;
}

int sidesModifySamples(winampDSPModule*, short* samples, int numsamples, int bps, int nch, int srate) {
    return extractionModifySamples(entryOf(false, false), samples, numsamples, bps, nch, srate);
}

int centerModifySamples(winampDSPModule*, short* samples, int numsamples, int bps, int nch, int srate) {
    return extractionModifySamples(entryOf(true, false), samples, numsamples, bps, nch, srate);
}

int sidesBassModifySamples(winampDSPModule*, short* samples, int numsamples, int bps, int nch, int srate) {
    return extractionModifySamples(entryOf(false, true), samples, numsamples, bps, nch, srate);
}

int centerBassModifySamples(winampDSPModule*, short* samples, int numsamples, int bps, int nch, int srate) {
    return extractionModifySamples(entryOf(true, true), samples, numsamples, bps, nch, srate);
}
