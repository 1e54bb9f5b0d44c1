/*
 * Builds an effect's parameters from the defaults, overriding only the bass toggle.
 */
#include "effects/effect_table.h"

EffectParams fixedParams(const EffectInfo& effect) {
    EffectParams params = defaultParams();
    params[ParamBassToSides] = effect.bassToSides ? 1.0 : 0.0;
    return params;
}
