// The engine as the browser page runs it, one instance per audio thread or
// worker: planar float blocks in and out at the engine's constant latency,
// the center and the sides of the same windows mixed at two levels that
// follow their controls through level ramps (no clicks when they change),
// the bass mode and cutoff and the mask's position, width and band as
// engine settings. The held levels center only
// and sides only give the engine's own center and sides bit for bit, so the
// page's exports equal the file tool's float output.
//
// JavaScript sees plain C functions over a handle; the float blocks live in
// the instance, so a caller copies kHop frames at most per call.
#include <emscripten/emscripten.h>

#include <cmath>
#include <new>

#include "audio/float_planar.h"
#include "audio/stereo_frame.h"
#include "engine/engine.h"
#include "effects/settings.h"
#include "ladspa_lv2/common/level_ramp.h"
#include "ladspa_lv2/common/ports.h"

namespace {

struct WebEngine {
    EngineState engine;
    LevelRamp center, sides;
    int rampFrames;
    float in[2][kHop], out[2][kHop];
    StereoFrame frames[kHop], centerPart[kHop], delayed[kHop];
};

// The mix of n frames at the held gains: the center or the sides alone as
// the engine forms them, any other pair through engineMix.
void mixHeld(WebEngine& w, int from, int n, double centerGain, double sidesGain) {
    const StereoFrame* input = w.delayed + from;
    const StereoFrame* center = w.centerPart + from;
    StereoFrame* out = w.frames + from;
    if (centerGain == 1.0 && sidesGain == 0.0) {
        for (int i = 0; i < n; ++i) out[i] = center[i];
    } else if (centerGain == 0.0 && sidesGain == 1.0) {
        engineSidesFromCenter(input, center, out, n);
    } else {
        engineMix(input, center, out, n, centerGain, sidesGain);
    }
}

bool isLevel(int port) { return port == PortCenterLevel || port == PortSidesLevel; }

// The mask's controls (engine.h, MASK), numbered after the Mix effect's
// ports. The band's ends at the edges of their ranges mean no limit: 0 Hz
// below, kBandTopHz and up above.
constexpr float kBandTopHz = 20000.0f;
enum MaskPort { PortPosition = MixPortCount, PortWidth, PortBandLow, PortBandHigh, ControlCount };
const PortInfo kMaskPorts[ControlCount - MixPortCount] = {
    {"position", "Pan position", false, false, {-1.0f, 1.0f, 0.0f, false, false, nullptr}},
    {"width", "Pan width", false, false, {float(kMinWidth), float(kMaxWidth), 1.0f, false, false, nullptr}},
    {"band_low", "Band from", false, false, {0.0f, 2000.0f, 0.0f, false, false, "hz"}},
    {"band_high", "Band up to", false, false, {500.0f, kBandTopHz, kBandTopHz, false, false, "hz"}},
};

const PortInfo& control(int port) { return port < MixPortCount ? kPorts[port] : kMaskPorts[port - MixPortCount]; }

bool isControl(int port) { return port >= PortCount && port < ControlCount; }

// An engine setting's new value: the bass mode and cutoff, the mask.
void applySetting(EngineSettings& settings, int port, float value) {
    switch (port) {
    case PortBassToSides: settings.bassToSides = value > 0.5f; break;
    case PortBassCutoff: settings.bassCutoffHz = value; break;
    case PortPosition: settings.position = value; break;
    case PortWidth: settings.width = value; break;
    case PortBandLow: settings.bandLowHz = value; break;
    case PortBandHigh: settings.bandHighHz = value >= kBandTopHz ? 0.0 : value; break;
    default: break;
    }
}

}  // namespace

extern "C" {

// Null when memory runs out.
EMSCRIPTEN_KEEPALIVE WebEngine* msCreate(int sampleRate) {
    WebEngine* w = new (std::nothrow) WebEngine();
    if (!w) return nullptr;
    engineStart(w->engine);
    EngineSettings settings;
    settings.sampleRate = sampleRate;
    settings.outputCenter = true;
    engineConfigure(w->engine, settings);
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

EMSCRIPTEN_KEEPALIVE float* msInput(WebEngine* w, int channel) { return w->in[channel & 1]; }
EMSCRIPTEN_KEEPALIVE float* msOutput(WebEngine* w, int channel) { return w->out[channel & 1]; }

// Sets a control (a port index from PortCount on, see msControlCount).
// Levels ramp to the new value unless hold; the bass controls govern the
// windows completed from now on. The Mix effect's values are held in range
// (heldInRange); the mask's are clamped to their ranges, NaN ignored.
EMSCRIPTEN_KEEPALIVE void msSetControl(WebEngine* w, int port, float raw, int hold) {
    if (!isControl(port)) return;
    float value = raw;
    if (port < MixPortCount) {
        value = float(heldInRange(ParamId(port - PortCount), raw));
    } else {
        if (std::isnan(raw)) return;
        const ControlRange& range = control(port).range;
        if (value < range.minimum) value = range.minimum;
        if (value > range.maximum) value = range.maximum;
    }
    if (isLevel(port)) {
        LevelRamp& ramp = port == PortCenterLevel ? w->center : w->sides;
        if (hold) {
            holdLevel(ramp, levelGain(value), w->rampFrames);
        } else {
            setLevelTarget(ramp, levelGain(value));
        }
        return;
    }
    EngineSettings settings = engineCurrentSettings(w->engine);
    applySetting(settings, port, value);
    engineConfigure(w->engine, settings);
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
        const double centerGain = nextLevel(w->center), sidesGain = nextLevel(w->sides);
        engineMix(&w->delayed[i], &w->centerPart[i], &w->frames[i], 1, centerGain, sidesGain);
    }
    mixHeld(*w, i, n - i, w->center.gain, w->sides.gain);
    io.write(0, w->frames, n);
}

EMSCRIPTEN_KEEPALIVE int msLatency() { return kEngineLatency; }
EMSCRIPTEN_KEEPALIVE int msBlockFrames() { return kHop; }
EMSCRIPTEN_KEEPALIVE int msRestartLead() { return kFadeInFrames; }
EMSCRIPTEN_KEEPALIVE const char* msKernels(WebEngine* w) { return engineKernelName(w->engine); }

// The controls: the Mix effect's as the Linux plug-ins present them, then
// the mask's; ports first .. count - 1.
EMSCRIPTEN_KEEPALIVE int msControlFirst() { return PortCount; }
EMSCRIPTEN_KEEPALIVE int msControlCount() { return ControlCount; }
EMSCRIPTEN_KEEPALIVE const char* msControlSymbol(int port) { return control(port).symbol; }
EMSCRIPTEN_KEEPALIVE const char* msControlName(int port) { return control(port).name; }
EMSCRIPTEN_KEEPALIVE const char* msControlUnit(int port) {
    return control(port).range.unit ? control(port).range.unit : "";
}
// which: 0 minimum, 1 maximum, 2 default, 3 toggle (0/1), 4 logarithmic (0/1).
EMSCRIPTEN_KEEPALIVE float msControlRange(int port, int which) {
    const ControlRange& r = control(port).range;
    const float values[] = {r.minimum, r.maximum, r.defaultValue, r.toggled ? 1.0f : 0.0f,
                            r.logarithmic ? 1.0f : 0.0f};
    return which >= 0 && which < 5 ? values[which] : NAN;
}

}  // extern "C"
