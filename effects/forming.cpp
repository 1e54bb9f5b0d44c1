/*
 * Gives one stereo output of an effect from input frames and the engine's center for them; the
 * result points at center or at scratch, so it stays valid only until the caller refills that
 * block.
 */
#include "effects/forming.h"

#include <algorithm>

#include "audio/vocal_remover.h"
#include "engine/engine.h"

MixGains mixGains(const EffectParams& params) {
    return MixGains{levelGain(params[ParamCenterLevel]), levelGain(params[ParamSidesLevel])};
}

const StereoFrame* formOutput(EffectKind kind, const StereoFrame* input, const StereoFrame* center, int n,
                              const MixGains& gains, StereoFrame* scratch) {
    switch (kind) {
    case EffectKind::Center:
    case EffectKind::Upmix: return center;  // not a stereo output: the upmix forms its speakers itself
    case EffectKind::Sides: engineSidesFromCenter(input, center, scratch, n); break;
    case EffectKind::Mix: engineMix(input, center, scratch, n, gains.center, gains.sides); break;
    case EffectKind::VocalRemover:
        // The remover works in place, and input must stay intact for the next output formed from
        // it.
        std::copy(input, input + n, scratch);
        removeVocalsInFrames(scratch, n);
        break;
    }
    return scratch;
}
