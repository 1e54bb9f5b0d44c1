#include "effects/upmix.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "audio/float_planar.h"
#include "effects/settings.h"

namespace {

constexpr int kChunk = kFloatChunkFrames;
constexpr int kRampFrames = kHop;  // a level change's glide

}  // namespace

struct Upmix {
    // One engine's window gives every part (engine.h, UPMIX); the parts'
    // state comes with the first start.
    EngineOwner engine;
    std::unique_ptr<UpmixWindowState, void (*)(UpmixWindowState*)> window{nullptr, engineUpmixDestroy};
    const UpmixLayout* layout = &kLayouts[kDefaultLayout];
    int sampleRate = 0;
    // The levels: the current gains move to the targets over kRampFrames
    // after a change, so that a control moved while playing does not click.
    double gain[3] = {1.0, 1.0, 1.0};    // center, surrounds, LFE
    double target[3] = {1.0, 1.0, 1.0};
    double step[3] = {0.0, 0.0, 0.0};
    int rampLeft = 0;
    // Frames still to come out as silence (the stream's latency).
    int silentFrames = kUpmixLatency;
    // Frames of sound since the silence, counted up to where the surrounds
    // are whole (surroundShare).
    int soundFrames = 0;
    // One chunk's input, then its parts (engine.h, UpmixParts).
    StereoFrame input[kChunk];
    StereoFrame center[kChunk];
    double directLeft[kChunk], directRight[kChunk], lfe[kChunk];
};

Upmix* upmixCreate() {
    Upmix* upmix = new (std::nothrow) Upmix();
    if (!upmix) return nullptr;
    upmix->engine.reset(new (std::nothrow) EngineState());
    if (!upmix->engine) {
        delete upmix;
        return nullptr;
    }
    return upmix;
}

UpmixControls upmixControlsOf(const EffectParams& params) {
    UpmixControls controls;
    controls.surroundLevelDb = params[ParamSurroundLevel];
    controls.lfe = params[ParamLfe] > 0.0;
    controls.crossoverHz = params[ParamCrossover];
    return controls;
}

void upmixDestroy(Upmix* upmix) { delete upmix; }

void upmixConfigure(Upmix& upmix, const EffectParams& params, const UpmixControls& controls) {
    EngineSettings center = engineSettingsFor(EffectKind::Center, params, upmix.sampleRate);
    center.outputCenter = true;  // the window's parts start from the center
    engineConfigure(*upmix.engine, center);
    UpmixWindowSettings window;
    window.crossoverHz = controls.crossoverHz;
    window.sampleRate = upmix.sampleRate;
    if (upmix.window) engineUpmixConfigure(*upmix.window, window);  // else the start that makes it does
    const double targets[3] = {levelGain(params[ParamCenterLevel]), levelGain(controls.surroundLevelDb),
                               controls.lfe ? 1.0 : 0.0};
    for (int g = 0; g < 3; ++g) {
        upmix.target[g] = targets[g];
        upmix.step[g] = (targets[g] - upmix.gain[g]) / kRampFrames;
    }
    upmix.rampLeft = kRampFrames;
}

bool upmixStart(Upmix& upmix, const UpmixLayout& layout, const EffectParams& params, const UpmixControls& controls,
                int sampleRate) {
    upmix.layout = &layout;
    upmix.sampleRate = sampleRate;
    if (!upmix.window) upmix.window.reset(engineUpmixCreate());
    engineStart(*upmix.engine);
    if (upmix.window) engineUpmixStart(*upmix.window);
    upmixConfigure(upmix, params, controls);
    for (int g = 0; g < 3; ++g) upmix.gain[g] = upmix.target[g];  // a new stream starts at its levels
    upmix.rampLeft = 0;
    upmix.silentFrames = kUpmixLatency;
    upmix.soundFrames = 0;
    return upmix.window != nullptr;
}

namespace {

constexpr int kSurroundFrames = kFadeInFrames + kHop;  // from here on the surrounds take all the ambience

// The share of the ambience the surrounds take, by the frames of sound so
// far. Over the center's fade-in the sides still hold what the center has
// not yet taken (a centered source came out of the surrounds at full
// level), so the surrounds wait until it is whole and then fade in over a
// hop; the fronts keep the rest, as the split's sides do.
double surroundShare(int soundFrames) {
    if (soundFrames < kFadeInFrames) return 0.0;
    return soundFrames >= kSurroundFrames ? 1.0 : double(soundFrames - kFadeInFrames + 1) / (kHop + 1);
}

// The speakers' samples (engine scale) from the parts of a frame: the
// center P = c.left + c.right goes to FC, the fronts take the direct parts
// Q = dl + (c.left - c.right) / 2 and R likewise, and the ambience is the
// input less P / 2 and its front, so the fold-back gives the input to the
// rounding of a few operations (docs/upmix.md). share: the surrounds' share
// of the ambience (surroundShare), surround: each surround pair's scale of
// it then.
struct Formed {
    double frontLeft, frontRight, ambienceLeft, ambienceRight;
};

inline Formed formed(const Upmix& u, int i, double share) {
    const StereoFrame c = u.center[i], x = u.input[i];
    const double half = (c.left - c.right) / 2.0, mid = (c.left + c.right) / 2.0;
    const double dl = u.directLeft[i] + half, dr = u.directRight[i] - half;
    const double al = x.left - mid - dl, ar = x.right - mid - dr;
    if (share < 1.0) return Formed{dl + al * (1.0 - share), dr + ar * (1.0 - share), al, ar};
    return Formed{dl, dr, al, ar};
}

inline double centerSpeaker(const Upmix& u, int i) { return kFold * (u.center[i].left + u.center[i].right) * u.gain[0]; }

// Frame i, every speaker, as the levels glide or the surrounds fade in.
void formFrame(Upmix& u, int i, float* const* out) {
    const UpmixLayout& layout = *u.layout;
    const double share = layout.channels == 3 ? 0.0 : surroundShare(u.soundFrames);
    if (u.soundFrames < kSurroundFrames) ++u.soundFrames;
    const Formed f = formed(u, i, share);
    double surround = 0.0;
    if (share > 0.0) {
        surround = (layout.channels == 8 ? kFold : 1.0 / kFold) * u.gain[1];
        if (share < 1.0) surround *= share;
    }
    for (int ch = 0; ch < layout.channels; ++ch) {
        double v = 0.0;
        switch (layout.order[ch]) {
        case Speaker::FrontLeft: v = f.frontLeft; break;
        case Speaker::FrontRight: v = f.frontRight; break;
        case Speaker::Center: v = centerSpeaker(u, i); break;
        case Speaker::Lfe: v = u.lfe[i] * u.gain[2]; break;
        case Speaker::BackLeft:
        case Speaker::SideLeft: v = f.ambienceLeft * surround; break;
        case Speaker::BackRight:
        case Speaker::SideRight: v = f.ambienceRight * surround; break;
        }
        out[ch][i] = float(v / kEngineFullScale);
    }
}

// Frames from .. to - 1 at steady levels and share (what formFrame gives
// there), one speaker at a time.
void formSteady(const Upmix& u, int from, int to, float* const* out) {
    const UpmixLayout& layout = *u.layout;
    const double share = layout.channels == 3 ? 0.0 : 1.0;
    const double surround = share > 0.0 ? (layout.channels == 8 ? kFold : 1.0 / kFold) * u.gain[1] : 0.0;
    for (int ch = 0; ch < layout.channels; ++ch) {
        float* o = out[ch];
        switch (layout.order[ch]) {
        case Speaker::FrontLeft:
            for (int i = from; i < to; ++i) o[i] = float(formed(u, i, share).frontLeft / kEngineFullScale);
            break;
        case Speaker::FrontRight:
            for (int i = from; i < to; ++i) o[i] = float(formed(u, i, share).frontRight / kEngineFullScale);
            break;
        case Speaker::Center:
            for (int i = from; i < to; ++i) o[i] = float(centerSpeaker(u, i) / kEngineFullScale);
            break;
        case Speaker::Lfe:
            for (int i = from; i < to; ++i) o[i] = float(u.lfe[i] * u.gain[2] / kEngineFullScale);
            break;
        case Speaker::BackLeft:
        case Speaker::SideLeft:
            for (int i = from; i < to; ++i) o[i] = float(formed(u, i, share).ambienceLeft * surround / kEngineFullScale);
            break;
        case Speaker::BackRight:
        case Speaker::SideRight:
            for (int i = from; i < to; ++i) o[i] = float(formed(u, i, share).ambienceRight * surround / kEngineFullScale);
            break;
        }
    }
}

// The chunk's frames from .. to - 1 into out[ch] (the chunk's first frame).
void formSpeakers(Upmix& u, int from, int to, float* const* out) {
    const bool fronts = u.layout->channels == 3;  // no surrounds to fade in
    int i = from;
    for (; i < to && (u.rampLeft > 0 || (!fronts && u.soundFrames < kSurroundFrames)); ++i) {
        if (u.rampLeft > 0) {
            const bool last = --u.rampLeft == 0;
            for (int g = 0; g < 3; ++g) u.gain[g] = last ? u.target[g] : u.gain[g] + u.step[g];
        }
        formFrame(u, i, out);
    }
    formSteady(u, i, to, out);
}

}  // namespace

void upmixProcess(Upmix& u, const float* inLeft, const float* inRight, float* const* out, int numFrames) {
    if (!u.window) {  // never started, or its start ran out of memory
        for (int ch = 0; ch < u.layout->channels; ++ch) std::fill(out[ch], out[ch] + numFrames, 0.0f);
        return;
    }
    for (int first = 0; first < numFrames; first += kChunk) {
        const int n = numFrames - first < kChunk ? numFrames - first : kChunk;
        for (int i = 0; i < n; ++i)
            u.input[i] = StereoFrame{usableOrZero(inLeft[first + i]) * kEngineFullScale,
                                     usableOrZero(inRight[first + i]) * kEngineFullScale};
        const UpmixParts parts{u.input, u.center, u.directLeft, u.directRight, u.lfe};
        engineProcessUpmix(*u.engine, *u.window, u.input, n, parts);
        float* chunkOut[kMaxUpmixChannels];
        for (int ch = 0; ch < u.layout->channels; ++ch) chunkOut[ch] = out[ch] + first;
        // The stream's latency first: silence, the level glides going on.
        int silent = std::min(n, u.silentFrames);
        u.silentFrames -= silent;
        for (int i = 0; i < silent; ++i) {
            if (u.rampLeft > 0) {
                const bool last = --u.rampLeft == 0;
                for (int g = 0; g < 3; ++g) u.gain[g] = last ? u.target[g] : u.gain[g] + u.step[g];
            }
            for (int ch = 0; ch < u.layout->channels; ++ch) chunkOut[ch][i] = 0.0f;
        }
        formSpeakers(u, silent, n, chunkOut);
    }
}
