// Modules 0 to 3: one shared engine, four mode combinations.
#include "engine/block_queue.h"
#include "engine/engine_state.h"
#include "engine/stream.h"
#include "engine/tables.h"
#include "player_plugin/callbacks.h"
#include "player_plugin/engine_lock.h"
#include "platform/platform.h"

namespace {

EngineState engine;  // the library's one engine, zero at load; touched under engineLock only
bool ready = false;  // true from Init to Quit; while false audio passes through

int extractionModifySamples(short* samples, int numsamples, int bps, int nch, int srate, bool outputCenter,
                            bool bassToSides) {
    EngineLockScope lock;
    int result = numsamples;
    if (isProcessableFormat(numsamples, bps, nch) && ready) {
        const int written = processStream(engine, samples, numsamples, samples, bps, srate, outputCenter, bassToSides);
        if (written >= 0) result = written;
    }
    return result;
}

}  // namespace

int extractionInit(winampDSPModule*) {
    EngineLockScope lock;
    resetBlockQueue(engine);
    initEngine(engine);  // on failure the engine runs with the windows it had
    ready = true;
    return 0;
}

void extractionQuit(winampDSPModule* this_mod) {
    EngineLockScope lock;
    freeBlockQueue(engine);
    ready = false;
    holdLibraryAfterQuit(this_mod ? this_mod->hDllInstance : nullptr);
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
