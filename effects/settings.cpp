#include "effects/settings.h"

namespace {

// The mask's values as the plug-ins' control ports carry them, in float:
// a face that has the number in double (the file tool, Python) then gets
// the same pan gains, so every face gives the same bits for the same value.
double asControl(double value) { return double(float(value)); }

}  // namespace

EngineSettings engineSettingsFor(EffectKind kind, const EffectParams& params, int sampleRate) {
    EngineSettings settings;
    settings.sampleRate = sampleRate;
    settings.outputCenter = kind != EffectKind::Sides;
    settings.bassToSides = params[ParamBassToSides] > 0.0;
    settings.bassCutoffHz = params[ParamBassCutoff];
    settings.position = asControl(params[ParamPosition]);
    settings.width = asControl(params[ParamWidth]);
    settings.bandLowHz = asControl(params[ParamBandLow]);
    settings.bandHighHz = params[ParamBandHigh] >= kBandMaxHz ? 0.0 : asControl(params[ParamBandHigh]);
    settings.cleanMask = params[ParamMask] > 0.0;
    return settings;
}

bool sameSettings(const EngineSettings& a, const EngineSettings& b) {
    return a.sampleRate == b.sampleRate && a.outputCenter == b.outputCenter && a.bassToSides == b.bassToSides &&
           a.bassCutoffHz == b.bassCutoffHz && a.position == b.position && a.width == b.width &&
           a.bandLowHz == b.bandLowHz && a.bandHighHz == b.bandHighHz && a.cleanMask == b.cleanMask;
}
