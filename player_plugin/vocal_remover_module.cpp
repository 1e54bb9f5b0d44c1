// The "Classic Vocal Remover" module: stateless, no latency, no Init work.
#include "audio/vocal_remover.h"
#include "player_plugin/callbacks.h"
#include "player_plugin/callback_lock.h"

int vocalRemoverInit(winampDSPModule*) { return 0; }

void vocalRemoverQuit(winampDSPModule*) {}

// Always returns numsamples: the buffer is processed in place, or left as it
// was in a format the effect does not process.
int vocalRemoverModifySamples(winampDSPModule*, short* samples, int numsamples, int bps, int nch, int) {
    CallbackLockScope lock;
    if (isProcessableFormat(numsamples, bps, nch)) removeVocals(samples, numsamples, bps);
    return numsamples;
}
