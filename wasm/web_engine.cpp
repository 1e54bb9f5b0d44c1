// The engine as the browser page runs it, one instance per audio thread or
// worker: planar float blocks in and out at the engine's constant latency
// through the Mix effect's processor (effects/processor.h): the center and
// the sides of the same windows at two levels that glide to their controls
// (no clicks when they change), the bass mode and cutoff and the mask's
// position, width and band as engine settings. Held at center alone or
// sides alone, the output is the engine's own center or sides, so the
// page's exports equal the file tool's float output.
//
// JavaScript sees plain C functions over a handle; the float blocks live in
// the instance, so a caller copies kHop frames at most per call. Controls
// are numbered: the Mix's controls (kMixControls) in their order, the
// mask's among them.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "audio/float_planar.h"
#include "audio/frame_encoding.h"
#include "audio/rounded_words.h"
#include "effects/effect_table.h"
#include "effects/parameter_display.h"
#include "effects/parameters.h"
#include "effects/presets.h"
#include "effects/processor.h"
#include "effects/upmix.h"
#include "engine/engine.h"

namespace {

// The page's controls: the Mix's (kMixControls, in order; the first
// eight's ids are their places, the clean mask's is not), then the upmix's
// own and its center speaker's level (kUpmixControls but the mask's, which
// the two effects share), in the Upmix group.
struct PageControls {
    int count;
    ParamId ids[2 * kParamCount];
};

constexpr PageControls pageControls() {
    PageControls c{};
    for (int i = 0; i < kMixControls.count; ++i) c.ids[c.count++] = kMixControls.ids[i];
    for (int i = 0; i < kUpmixControls.count; ++i)
        if (kParamFaces[kUpmixControls.ids[i]].group != ParamGroup::Mask) c.ids[c.count++] = kUpmixControls.ids[i];
    return c;
}
constexpr PageControls kPageControls = pageControls();

const ParamInfo* row(int control) {
    return control >= 0 && control < kPageControls.count ? &kParams[kPageControls.ids[control]] : nullptr;
}
bool upmixControl(int control) { return control >= kMixControls.count && control < kPageControls.count; }

const EffectInfo& effectOfKind(EffectKind kind) {
    for (const EffectInfo& e : kEffects)
        if (e.kind == kind && !e.bassToSides) return e;
    return kEffects[0];
}

// What msProcess gives besides floats: the file tool's 16-bit samples of
// the output (msSetSteps).
enum StepsMode { kNoSteps = 0, kOutputSteps = 1, kSidesSteps = 2 };

struct WebEngine {
    Processor* mix;
    Processor* vocalRemover;  // on the input as late as the mix: the delay ring's frames
    bool removeVocals;
    int steps;  // StepsMode
    int sampleRate;
    int ringAt;
    float ring[2][kEngineLatency];  // the input kEngineLatency frames ago
    float in[2][kHop], out[2][kHop], delayed[2][kHop];
    StereoFrame frames[kHop], delayedFrames[kHop];
    int32_t rounded[2 * kHop], centerRounded[2 * kHop];
    int16_t interleaved[2 * kHop];
    int16_t outSteps[2][kHop];
};

void destroy(WebEngine* w) {
    processorDestroy(w->mix);
    processorDestroy(w->vocalRemover);
    delete w;
}

// n frames of the input into the ring; `delayed` gets the frames they push out.
void delayInput(WebEngine& w, int n) {
    for (int i = 0; i < n; ++i) {
        for (int c = 0; c < 2; ++c) {
            w.delayed[c][i] = w.ring[c][w.ringAt];
            w.ring[c][w.ringAt] = w.in[c][i];
        }
        w.ringAt = w.ringAt + 1 == kEngineLatency ? 0 : w.ringAt + 1;
    }
}

// Planar floats as the engine's frames, as the file tool reads them
// (float_planar.h: x * 65536; 16-bit samples are exact).
void toFrames(const float* left, const float* right, int n, StereoFrame* frames) {
    for (int i = 0; i < n; ++i) frames[i] = StereoFrame{usableOrZero(left[i]) * kFloatToEngine,
                                                        usableOrZero(right[i]) * kFloatToEngine};
}

// The output's n frames in the engine's scale as the file tool writes them
// into a 16-bit file (tools/midsplit/split.cpp's encodingOf, run/worker.cpp):
// the classic mask's and the vocal remover's as the player's words, the
// clean mask's rounded at 16 bits, the sides as the input's steps minus the
// center's (the frames are then the center's).
void sixteenBits(WebEngine& w, const StereoFrame* frames, bool playerWords, int n) {
    if (playerWords) {
        FrameEncoding words;
        words.bps = 16;
        words.shorts = true;
        encodeFrames(frames, n, words, w.interleaved);
    } else {
        roundedSteps(frames, n, 16, nullptr, w.rounded);
        if (w.steps == kSidesSteps) {
            std::copy(w.rounded, w.rounded + 2 * n, w.centerRounded);
            roundedSteps(w.delayedFrames, n, 16, nullptr, w.rounded);
            sidesSteps(w.rounded, w.centerRounded, n, 16, w.rounded);
        }
        stepsToSamples(w.rounded, n, 16, true, w.interleaved);
    }
    for (int i = 0; i < n; ++i) {
        w.outSteps[0][i] = w.interleaved[2 * i];
        w.outSteps[1][i] = w.interleaved[2 * i + 1];
    }
}

// msProcess with steps: the mix and the vocal remover on the engine's
// frames, as the tool runs them.
void processSteps(WebEngine& w, int n) {
    toFrames(w.in[0], w.in[1], n, w.frames);
    processorRunFrames(*w.mix, w.frames, w.frames, n);
    toFrames(w.delayed[0], w.delayed[1], n, w.delayedFrames);
    const bool classic = processorParam(*w.mix, ParamMask) == kMaskClassic;
    if (w.removeVocals) {
        processorRunFrames(*w.vocalRemover, w.delayedFrames, w.frames, n);
        sixteenBits(w, w.frames, true, n);
    } else {
        sixteenBits(w, w.frames, classic, n);
    }
    for (int i = 0; i < n; ++i) {
        w.out[0][i] = float(w.frames[i].left * kEngineToFloat);
        w.out[1][i] = float(w.frames[i].right * kEngineToFloat);
    }
}

}  // namespace

extern "C" {

// Null when memory runs out.
EMSCRIPTEN_KEEPALIVE WebEngine* msCreate(int sampleRate) {
    WebEngine* w = new (std::nothrow) WebEngine();
    if (!w) return nullptr;
    w->sampleRate = sampleRate;
    w->mix = processorCreate(effectOfKind(EffectKind::Mix));
    w->vocalRemover = processorCreate(effectOfKind(EffectKind::VocalRemover));
    if (!w->mix || !w->vocalRemover) {
        destroy(w);
        return nullptr;
    }
    processorSetAtOnce(*w->mix, ParamMask, kMaskClean);  // the page's mask, as msControlRange gives it
    processorStart(*w->mix, sampleRate);
    processorStart(*w->vocalRemover, sampleRate);
    return w;
}

EMSCRIPTEN_KEEPALIVE void msDestroy(WebEngine* w) {
    if (w) destroy(w);
}

// A new stream (silence for kEngineLatency frames), the levels held where
// their controls are. False when its output blocks could not be allocated.
EMSCRIPTEN_KEEPALIVE int msStart(WebEngine* w) {
    std::fill(&w->ring[0][0], &w->ring[0][0] + 2 * kEngineLatency, 0.0f);
    w->ringAt = 0;
    processorStart(*w->vocalRemover, w->sampleRate);
    return processorStart(*w->mix, w->sampleRate) ? 1 : 0;
}

// On: the output is the classic vocal remover of the input, at the same
// delay as the engine's outputs (the export's; a live switch would jump).
EMSCRIPTEN_KEEPALIVE void msSetVocalRemover(WebEngine* w, int on) { w->removeVocals = on != 0; }

EMSCRIPTEN_KEEPALIVE float* msInput(WebEngine* w, int channel) { return w->in[channel & 1]; }
EMSCRIPTEN_KEEPALIVE float* msOutput(WebEngine* w, int channel) { return w->out[channel & 1]; }

// Sets a control, its value held in range as every face holds a host's
// (heldInRange: NaN is the default). Levels glide to the new value unless
// hold; the engine settings govern the windows completed from now on.
EMSCRIPTEN_KEEPALIVE void msSetControl(WebEngine* w, int control, double raw, int hold) {
    const ParamInfo* p = row(control);
    if (!p || upmixControl(control)) return;
    if (hold) {
        processorSetAtOnce(*w->mix, p->id, raw);
    } else {
        processorSet(*w->mix, p->id, raw);
    }
}

// Besides the float output, msSteps(channel) gets the file tool's 16-bit
// samples of it (kOutputSteps), or of the sides (kSidesSteps: the input's
// steps minus the output's, the output set to the center alone), or none
// (kNoSteps, the default).
EMSCRIPTEN_KEEPALIVE void msSetSteps(WebEngine* w, int mode) {
    w->steps = mode == kOutputSteps || mode == kSidesSteps ? mode : kNoSteps;
}
EMSCRIPTEN_KEEPALIVE int16_t* msSteps(WebEngine* w, int channel) { return w->outSteps[channel & 1]; }

// n <= kHop frames from the input blocks to the output blocks, kEngineLatency late.
EMSCRIPTEN_KEEPALIVE void msProcess(WebEngine* w, int n) {
    if (n <= 0) return;
    if (n > kHop) n = kHop;
    const float* in[2] = {w->in[0], w->in[1]};
    float* out[2] = {w->out[0], w->out[1]};
    delayInput(*w, n);
    if (w->steps != kNoSteps) return processSteps(*w, n);
    processorRun(*w->mix, in, out, n);  // on while the vocal remover plays: a switch back does not jump
    if (!w->removeVocals) return;
    const float* delayed[2] = {w->delayed[0], w->delayed[1]};
    processorRun(*w->vocalRemover, delayed, out, n);
}

EMSCRIPTEN_KEEPALIVE int msLatency() { return kEngineLatency; }
EMSCRIPTEN_KEEPALIVE int msBlockFrames() { return kHop; }
// The warm-up's hops and one window of the clean mask's history.
EMSCRIPTEN_KEEPALIVE int msRestartLead() { return kFadeInFrames + kHop; }
EMSCRIPTEN_KEEPALIVE const char* msKernels(WebEngine* w) { return processorKernels(*w->mix); }

// The controls, 0 .. msControlCount() - 1, with their rows' texts and
// numbers: the Mix's, then from msUpmixControlsFrom() the upmix's own
// (msUpmixSetControl takes them by the symbol's place among its controls).
EMSCRIPTEN_KEEPALIVE int msControlCount() { return kPageControls.count; }
EMSCRIPTEN_KEEPALIVE int msUpmixControlsFrom() { return kMixControls.count; }
EMSCRIPTEN_KEEPALIVE const char* msControlSymbol(int control) { return row(control) ? row(control)->symbol : ""; }
EMSCRIPTEN_KEEPALIVE const char* msControlName(int control) { return row(control) ? row(control)->name : ""; }
EMSCRIPTEN_KEEPALIVE const char* msControlHelp(int control) { return row(control) ? row(control)->help : ""; }
EMSCRIPTEN_KEEPALIVE const char* msControlUnit(int control) {
    return row(control) && row(control)->unit ? row(control)->unit : "";
}
// The group a control sits in (a key and its title) and the rule for its
// value's text (effects/parameter_display.h).
EMSCRIPTEN_KEEPALIVE const char* msControlGroup(int control) {
    if (upmixControl(control)) return paramGroupKey(ParamGroup::Upmix);
    return row(control) ? paramGroupKey(kParamFaces[row(control)->id].group) : "";
}
EMSCRIPTEN_KEEPALIVE const char* msControlGroupTitle(int control) {
    if (upmixControl(control)) return paramGroupTitle(ParamGroup::Upmix);
    return row(control) ? paramGroupTitle(kParamFaces[row(control)->id].group) : "";
}
EMSCRIPTEN_KEEPALIVE const char* msControlDisplay(int control) {
    return row(control) ? paramDisplayKey(kParamFaces[row(control)->id].display) : "";
}
// which: 0 minimum, 1 maximum, 2 default, 3 toggle, 4 logarithmic, 5 silent
// at the minimum (0/1 for the flags). The page's mask is the clean one
// unless asked (the plug-ins keep the classic one).
EMSCRIPTEN_KEEPALIVE double msControlRange(int control, int which) {
    const ParamInfo* p = row(control);
    if (!p || which < 0 || which > 5) return NAN;
    const double initial = p->id == ParamMask ? kMaskClean : p->defaultValue;
    const double values[] = {p->minimum, p->maximum, initial, p->toggled ? 1.0 : 0.0,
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
    if (i < 0 || i >= kMixPresetCount || upmixControl(control)) return NAN;
    PresetControl controls[kMaxPresetControls];
    const int count = presetControls(kMixPresets[i], controls);
    for (int k = 0; k < count; ++k)
        if (row(control) && controls[k].id == row(control)->id) return controls[k].value;
    return NAN;
}

// The upmix (docs/upmix.md) of a whole song in one stream: an export
// renders it on one worker from the first frame. layout indexes
// kLayouts (0 3.0, 1 5.1, 2 7.1). Null when memory runs out.
struct WebUpmix {
    Processor* upmix;
    const UpmixLayout* layout;
    int sampleRate;
    float in[2][kHop];
    float out[kMaxProcessorChannels][kHop];
    float folded[2][kHop];
};

EMSCRIPTEN_KEEPALIVE WebUpmix* msUpmixCreate(int layout, int sampleRate) {
    if (layout < 0 || layout >= kLayoutCount) return nullptr;
    const EffectInfo* effect = nullptr;
    for (const EffectInfo& e : kEffects)
        if (e.layout == &kLayouts[layout]) effect = &e;
    WebUpmix* u = effect ? new (std::nothrow) WebUpmix() : nullptr;
    if (!u) return nullptr;
    u->sampleRate = sampleRate;
    u->layout = &kLayouts[layout];
    u->upmix = processorCreate(*effect);
    if (!u->upmix) {
        delete u;
        return nullptr;
    }
    return u;
}

EMSCRIPTEN_KEEPALIVE void msUpmixDestroy(WebUpmix* u) {
    if (!u) return;
    processorDestroy(u->upmix);
    delete u;
}

// The upmix's controls, 0 .. msUpmixControlCount() - 1 (kUpmixControls):
// their symbols; a value is held in range as msSetControl holds it. Set
// before msUpmixStart, the levels are there from the first frame.
EMSCRIPTEN_KEEPALIVE int msUpmixControlCount() { return kUpmixControls.count; }
EMSCRIPTEN_KEEPALIVE const char* msUpmixControlSymbol(int control) {
    return control >= 0 && control < kUpmixControls.count ? kParams[kUpmixControls.ids[control]].symbol : "";
}
EMSCRIPTEN_KEEPALIVE void msUpmixSetControl(WebUpmix* u, int control, double value) {
    if (control >= 0 && control < kUpmixControls.count) processorSet(*u->upmix, kUpmixControls.ids[control], value);
}

// A new stream, silent for msUpmixLatency() frames. False when its blocks
// could not be allocated.
EMSCRIPTEN_KEEPALIVE int msUpmixStart(WebUpmix* u) { return processorStart(*u->upmix, u->sampleRate) ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE int msUpmixChannels(WebUpmix* u) { return processorOutputs(*u->upmix); }
EMSCRIPTEN_KEEPALIVE int msUpmixLatency() { return kUpmixLatency; }
// WAVE_FORMAT_EXTENSIBLE's channel mask of kLayouts[layout] (0 for none).
EMSCRIPTEN_KEEPALIVE unsigned msUpmixChannelMask(int layout) {
    return layout >= 0 && layout < kLayoutCount ? unsigned(wavChannelMask(kLayouts[layout])) : 0u;
}
EMSCRIPTEN_KEEPALIVE float* msUpmixInput(WebUpmix* u, int channel) { return u->in[channel & 1]; }
EMSCRIPTEN_KEEPALIVE float* msUpmixOutput(WebUpmix* u, int channel) {
    return u->out[std::clamp(channel, 0, kMaxProcessorChannels - 1)];
}

// n <= kHop frames from the input blocks to the speakers' blocks, in the
// layout's channel order, msUpmixLatency() late.
EMSCRIPTEN_KEEPALIVE void msUpmixProcess(WebUpmix* u, int n) {
    if (n <= 0) return;
    if (n > kHop) n = kHop;
    const float* in[2] = {u->in[0], u->in[1]};
    float* out[kMaxProcessorChannels];
    for (int c = 0; c < kMaxProcessorChannels; ++c) out[c] = u->out[c];
    processorRun(*u->upmix, in, out, n);
}

// The last msUpmixProcess's n frames folded back to stereo
// (effects/upmix_layout.h: L = FL + kFold (FC + SL + BL), R likewise, the
// LFE left out), summed in doubles in the layout's channel order, into
// msUpmixFolded's blocks. At the upmix's default levels this is the input
// within float rounding.
EMSCRIPTEN_KEEPALIVE void msUpmixFold(WebUpmix* u, int n) {
    if (n <= 0) return;
    if (n > kHop) n = kHop;
    const UpmixLayout& layout = *u->layout;
    for (int i = 0; i < n; ++i) {
        double left = 0.0, right = 0.0;
        for (int c = 0; c < layout.channels; ++c) {
            const double v = u->out[c][i];
            switch (layout.order[c]) {
            case Speaker::FrontLeft: left += v; break;
            case Speaker::FrontRight: right += v; break;
            case Speaker::Center: left += kFold * v, right += kFold * v; break;
            case Speaker::Lfe: break;
            case Speaker::BackLeft:
            case Speaker::SideLeft: left += kFold * v; break;
            case Speaker::BackRight:
            case Speaker::SideRight: right += kFold * v; break;
            }
        }
        u->folded[0][i] = float(left);
        u->folded[1][i] = float(right);
    }
}
EMSCRIPTEN_KEEPALIVE float* msUpmixFolded(WebUpmix* u, int channel) { return u->folded[channel & 1]; }

}  // extern "C"
