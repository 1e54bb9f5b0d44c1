#include "effects/settings.h"

EngineSettings engineSettingsFor(EffectKind kind, const EffectParams& params, int sampleRate) {
    EngineSettings settings;
    settings.sampleRate = sampleRate;
    settings.outputCenter = kind != EffectKind::Sides;
    settings.bassToSides = params[ParamBassToSides] > 0.0;
    settings.bassCutoffHz = params[ParamBassCutoff];
    return settings;
}

bool sameSettings(const EngineSettings& a, const EngineSettings& b) {
    return a.sampleRate == b.sampleRate && a.outputCenter == b.outputCenter && a.bassToSides == b.bassToSides &&
           a.bassCutoffHz == b.bassCutoffHz;
}
