// The module callbacks behind the module table.
#pragma once

#include "audio/pcm_width.h"
#include "interfaces/winamp_dsp.h"

// Every module: the About box. Takes no lock.
void showAbout(winampDSPModule* this_mod);

// The extraction modules: one shared center extraction engine.
int extractionInit(winampDSPModule* this_mod);
void extractionQuit(winampDSPModule* this_mod);
// At unload, under the kept callback lock: frees the blocks a player that
// skipped Quit left behind.
void releaseEngineAtUnload();
int sidesModifySamples(winampDSPModule* this_mod, short* samples, int numsamples, int bps, int nch, int srate);
int centerModifySamples(winampDSPModule* this_mod, short* samples, int numsamples, int bps, int nch, int srate);
int sidesBassModifySamples(winampDSPModule* this_mod, short* samples, int numsamples, int bps, int nch, int srate);
int centerBassModifySamples(winampDSPModule* this_mod, short* samples, int numsamples, int bps, int nch, int srate);

// The classic vocal remover, stateless.
int vocalRemoverInit(winampDSPModule* this_mod);
void vocalRemoverQuit(winampDSPModule* this_mod);
int vocalRemoverModifySamples(winampDSPModule* this_mod, short* samples, int numsamples, int bps, int nch, int srate);

// The format the effects process: stereo, a positive frame count, and a PCM
// width (audio/pcm_width.h). Anything else passes through untouched.
inline bool isProcessableFormat(int numsamples, int bps, int nch) {
    return nch == 2 && numsamples > 0 && isPcmWidth(bps);
}
