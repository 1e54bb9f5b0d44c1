// Forming an effect's output from the engine's center and the input it
// belongs to (the delayed input of engineProcessDelayed), for faces that run
// the engine in center mode once for every output.
//
// The sides are the engine's own input - center (engineSidesFromCenter),
// the mix its level-weighted sum (engineMix) and the vocal remover the
// frames' half difference, each from the input frames the center belongs to.
#pragma once

#include "audio/stereo_frame.h"
#include "effects/effect_kind.h"
#include "effects/parameters.h"

struct MixGains {
    double center = 1.0;
    double sides = 1.0;
};

// The mix's gains for the parameters' levels (levelGain).
MixGains mixGains(const EffectParams& params);

// The n frames of output `kind`: `center` itself, or frames formed in
// `scratch` (n frames) from `input` and `center` (null for a kind that does
// not use the engine).
const StereoFrame* formOutput(EffectKind kind, const StereoFrame* input, const StereoFrame* center, int n,
                              const MixGains& gains, StereoFrame* scratch);
