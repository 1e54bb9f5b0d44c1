#include "effects/settings.h"

EngineSettings engineSettingsFor(EffectKind kind, const EffectParams& params, int sampleRate) {
    EngineSettings settings;
    settings.sampleRate = sampleRate;
    settings.outputCenter = kind != EffectKind::Sides;
    settings.bassToSides = params[ParamBassToSides] > 0.0;
    settings.bassCutoffHz = params[ParamBassCutoff];
    settings.position = params[ParamPosition];
    settings.width = params[ParamWidth];
    settings.bandLowHz = params[ParamBandLow];
    settings.bandHighHz = params[ParamBandHigh] >= kBandMaxHz ? 0.0 : params[ParamBandHigh];
    return settings;
}

bool sameSettings(const EngineSettings& a, const EngineSettings& b) {
    return a.sampleRate == b.sampleRate && a.outputCenter == b.outputCenter && a.bassToSides == b.bassToSides &&
           a.bassCutoffHz == b.bassCutoffHz && a.position == b.position && a.width == b.width &&
           a.bandLowHz == b.bandLowHz && a.bandHighHz == b.bandHighHz;
}
