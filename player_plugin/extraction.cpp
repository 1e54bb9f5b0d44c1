// The extraction modules: one shared engine, four output combinations.
#include "engine/engine.h"
#include "player_plugin/callbacks.h"
#include "player_plugin/callback_lock.h"
#include "platform/platform.h"

namespace {

EngineState engine;  // the library's one engine, zero at load; touched under callbackLock only
bool ready = false;  // true from Init to Quit; while false audio passes through

int extractionModifySamples(short* samples, int numsamples, int bps, int nch, int srate, bool outputCenter,
                            bool bassToSides) {
    CallbackLockScope lock;
    int result = numsamples;
    if (isProcessableFormat(numsamples, bps, nch) && ready) {
        const EngineSettings& now = engineCurrentSettings(engine);
        if (now.sampleRate != srate || now.outputCenter != outputCenter || now.bassToSides != bassToSides) {
            EngineSettings settings;
            settings.sampleRate = srate;
            settings.outputCenter = outputCenter;
            settings.bassToSides = bassToSides;
            engineConfigure(engine, settings);
        }
        result = engineProcessPcm(engine, samples, numsamples, samples, bps);
    }
    return result;
}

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
    return extractionModifySamples(samples, numsamples, bps, nch, srate, false, false);
}

int centerModifySamples(winampDSPModule*, short* samples, int numsamples, int bps, int nch, int srate) {
    return extractionModifySamples(samples, numsamples, bps, nch, srate, true, false);
}

int sidesBassModifySamples(winampDSPModule*, short* samples, int numsamples, int bps, int nch, int srate) {
    return extractionModifySamples(samples, numsamples, bps, nch, srate, false, true);
}

int centerBassModifySamples(winampDSPModule*, short* samples, int numsamples, int bps, int nch, int srate) {
    return extractionModifySamples(samples, numsamples, bps, nch, srate, true, true);
}
