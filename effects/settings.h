// The engine settings an effect runs with.
#pragma once

#include "effects/effect_kind.h"
#include "effects/parameters.h"
#include "engine/engine.h"

// The engine's settings for `kind` with `params` at `sampleRate`: the sides
// in sides mode, the center and the mix in center mode (the mix is formed
// from the center and the delayed input, effects/forming.h); the bass mode,
// its cutoff and the mask's controls from the parameters (the mask's at
// float precision, as the plug-ins' ports carry them).
EngineSettings engineSettingsFor(EffectKind kind, const EffectParams& params, int sampleRate);

// Whether two settings give the same windows (so a stream needs no
// engineConfigure to go from one to the other).
bool sameSettings(const EngineSettings& a, const EngineSettings& b);
