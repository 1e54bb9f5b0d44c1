// The engine as the browser page runs it, one instance per audio thread or
// worker: planar float blocks in and out at the engine's constant latency,
// the center and the sides of the same windows mixed at two levels that
// follow their controls through level ramps (no clicks when they change),
// the bass mode and cutoff and the mask's position, width and band as
// engine settings. Held at center alone or sides alone, the output is the
// engine's own center or sides (effects/forming.h), so the page's exports
// equal the file tool's float output.
//
// JavaScript sees plain C functions over a handle; the float blocks live in
// the instance, so a caller copies kHop frames at most per call. Controls
// are numbered: the effects' parameters (effects/parameters.h) in their
// order, the mask's among them.
#include <emscripten/emscripten.h>

#include <cmath>
#include <new>

#include "audio/float_planar.h"
#include "audio/stereo_frame.h"
#include "effects/effect_table.h"
#include "effects/forming.h"
#include "effects/parameter_display.h"
#include "effects/parameters.h"
#include "effects/settings.h"
#include "engine/engine.h"
#include "effects/level_ramp.h"
#include "effects/presets.h"

namespace {

// The Mix's controls (kMixControls: their ids are their positions).
const ParamInfo* row(int control) {
    return control >= 0 && control < kMixControls.count ? &kParams[kMixControls.ids[control]] : nullptr;
}

struct WebEngine {
    EngineState engine;
    bool vocalRemover;  // the classic vocal remover (of the delayed input) instead of the mix
    EffectParams params;  // the controls as last set (the levels through the ramps)
    LevelRamp center, sides;
    int rampFrames;
    float in[2][kHop], out[2][kHop];
    StereoFrame frames[kHop], centerPart[kHop], delayed[kHop], scratch[kHop];
};

// The kind the held gains form: the center or the sides alone as the
// engine gives them, any other pair as the mix.
EffectKind heldKind(double centerGain, double sidesGain) {
    if (centerGain == 1.0 && sidesGain == 0.0) return EffectKind::Center;
    if (centerGain == 0.0 && sidesGain == 1.0) return EffectKind::Sides;
    return EffectKind::Mix;
}

}  // namespace

extern "C" {

// Null when memory runs out.
EMSCRIPTEN_KEEPALIVE WebEngine* msCreate(int sampleRate) {
    WebEngine* w = new (std::nothrow) WebEngine();
    if (!w) return nullptr;
    engineStart(w->engine);
    w->params = defaultParams();
    engineConfigure(w->engine, engineSettingsFor(EffectKind::Mix, w->params, sampleRate));
    w->rampFrames = levelRampFrames(sampleRate);
    holdLevel(w->center, 1.0, w->rampFrames);
    holdLevel(w->sides, 1.0, w->rampFrames);
    return w;
}

EMSCRIPTEN_KEEPALIVE void msDestroy(WebEngine* w) {
    if (!w) return;
    engineStop(w->engine);
    delete w;
}

// A new stream (silence for kEngineLatency frames), the levels held where
// their controls are. False when its output blocks could not be allocated.
EMSCRIPTEN_KEEPALIVE int msStart(WebEngine* w) {
    engineStart(w->engine);
    holdLevel(w->center, w->center.to, w->rampFrames);
    holdLevel(w->sides, w->sides.to, w->rampFrames);
    return engineReserveBlocks(w->engine, kFloatStreamBlocks) ? 1 : 0;
}

// On: the output is the classic vocal remover of the input, at the same
// delay as the engine's outputs (the export's; a live switch would jump).
EMSCRIPTEN_KEEPALIVE void msSetVocalRemover(WebEngine* w, int on) { w->vocalRemover = on != 0; }

EMSCRIPTEN_KEEPALIVE float* msInput(WebEngine* w, int channel) { return w->in[channel & 1]; }
EMSCRIPTEN_KEEPALIVE float* msOutput(WebEngine* w, int channel) { return w->out[channel & 1]; }

// Sets a control, its value held in range as every face holds a host's
// (heldInRange: NaN is the default). Levels ramp to the new value unless
// hold; the engine settings govern the windows completed from now on.
EMSCRIPTEN_KEEPALIVE void msSetControl(WebEngine* w, int control, double raw, int hold) {
    const ParamInfo* p = row(control);
    if (!p) return;
    const double value = heldInRange(*p, raw);
    if (control == ParamCenterLevel || control == ParamSidesLevel) {
        LevelRamp& ramp = control == ParamCenterLevel ? w->center : w->sides;
        if (hold) {
            holdLevel(ramp, levelGain(value), w->rampFrames);
        } else {
            setLevelTarget(ramp, levelGain(value));
        }
        return;
    }
    w->params[ParamId(control)] = value;
    const EngineSettings& now = engineCurrentSettings(w->engine);
    engineConfigure(w->engine, engineSettingsFor(EffectKind::Mix, w->params, now.sampleRate));
}

// n <= kHop frames from the input blocks to the output blocks, kEngineLatency late.
EMSCRIPTEN_KEEPALIVE void msProcess(WebEngine* w, int n) {
    if (n <= 0) return;
    if (n > kHop) n = kHop;
    const FloatAudio audio{w->in[0], w->in[1], w->out[0], w->out[1]};
    const FloatIo io{audio, 0};
    io.read(0, w->frames, n);
    engineProcessDelayed(w->engine, w->frames, n, w->centerPart, w->delayed);
    int i = 0;
    for (; i < n && (levelRamping(w->center) || levelRamping(w->sides)); ++i) {
        const MixGains gains{nextLevel(w->center), nextLevel(w->sides)};
        w->frames[i] = *formOutput(EffectKind::Mix, &w->delayed[i], &w->centerPart[i], 1, gains, &w->scratch[i]);
    }
    const MixGains held{w->center.gain, w->sides.gain};
    const EffectKind kind = w->vocalRemover ? EffectKind::VocalRemover : heldKind(held.center, held.sides);
    const StereoFrame* formed = formOutput(kind, w->delayed + i, w->centerPart + i, n - i, held, w->scratch + i);
    for (int k = i; k < n; ++k) w->frames[k] = formed[k - i];
    io.write(0, w->frames, n);
}

EMSCRIPTEN_KEEPALIVE int msLatency() { return kEngineLatency; }
EMSCRIPTEN_KEEPALIVE int msBlockFrames() { return kHop; }
EMSCRIPTEN_KEEPALIVE int msRestartLead() { return kFadeInFrames; }
EMSCRIPTEN_KEEPALIVE const char* msKernels(WebEngine* w) { return engineKernelName(w->engine); }

// The controls, 0 .. msControlCount() - 1, with their rows' texts and numbers.
EMSCRIPTEN_KEEPALIVE int msControlCount() { return kMixControls.count; }
EMSCRIPTEN_KEEPALIVE const char* msControlSymbol(int control) { return row(control) ? row(control)->symbol : ""; }
EMSCRIPTEN_KEEPALIVE const char* msControlName(int control) { return row(control) ? row(control)->name : ""; }
EMSCRIPTEN_KEEPALIVE const char* msControlHelp(int control) { return row(control) ? row(control)->help : ""; }
EMSCRIPTEN_KEEPALIVE const char* msControlUnit(int control) {
    return row(control) && row(control)->unit ? row(control)->unit : "";
}
// The group a control sits in (a key and its title) and the rule for its
// value's text (effects/parameter_display.h).
EMSCRIPTEN_KEEPALIVE const char* msControlGroup(int control) {
    return row(control) ? paramGroupKey(kParamFaces[row(control)->id].group) : "";
}
EMSCRIPTEN_KEEPALIVE const char* msControlGroupTitle(int control) {
    return row(control) ? paramGroupTitle(kParamFaces[row(control)->id].group) : "";
}
EMSCRIPTEN_KEEPALIVE const char* msControlDisplay(int control) {
    return row(control) ? paramDisplayKey(kParamFaces[row(control)->id].display) : "";
}
// which: 0 minimum, 1 maximum, 2 default, 3 toggle, 4 logarithmic, 5 silent
// at the minimum (0/1 for the flags).
EMSCRIPTEN_KEEPALIVE double msControlRange(int control, int which) {
    const ParamInfo* p = row(control);
    if (!p || which < 0 || which > 5) return NAN;
    const double values[] = {p->minimum, p->maximum, p->defaultValue, p->toggled ? 1.0 : 0.0,
                             p->logarithmic ? 1.0 : 0.0, p->silentBelow ? 1.0 : 0.0};
    return values[which];
}

// The Mix effect's presets (the plug-ins' table): a label, the two levels,
// and the value a preset gives a control (NaN: the preset leaves it).
EMSCRIPTEN_KEEPALIVE int msPresetCount() { return kMixPresetCount; }
EMSCRIPTEN_KEEPALIVE const char* msPresetLabel(int i) { return i >= 0 && i < kMixPresetCount ? kMixPresets[i].label : ""; }
// which: 0 the center level, 1 the sides level (dB).
EMSCRIPTEN_KEEPALIVE double msPresetLevel(int i, int which) {
    if (i < 0 || i >= kMixPresetCount) return NAN;
    return which == 0 ? kMixPresets[i].centerDb : kMixPresets[i].sidesDb;
}
EMSCRIPTEN_KEEPALIVE double msPresetValue(int i, int control) {
    if (i < 0 || i >= kMixPresetCount) return NAN;
    PresetControl controls[kMaxPresetControls];
    const int count = presetControls(kMixPresets[i], controls);
    for (int k = 0; k < count; ++k)
        if (controls[k].id == control) return controls[k].value;
    return NAN;
}

}  // extern "C"
