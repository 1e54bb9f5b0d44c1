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

// The direct sound in the sides is what one of their channels holds more
// than tan(w pi / 4) = 0.41 times (7.7 dB) louder than the other, per bin.
constexpr double kDirectWidth = 0.5;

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
    StereoFrame input[kChunk];
    UpmixFrame parts[kChunk];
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
    window.directWidth = kDirectWidth;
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

// The speakers' samples of one frame (engine scale) from its parts: the
// center P = c.left + c.right goes to FC, the fronts take the direct parts
// Q = dl + (c.left - c.right) / 2 and R likewise, and the ambience is the
// input less P / 2 and its front, so the fold-back gives the input to the
// rounding of a few operations (docs/upmix.md).
void formSpeakers(const Upmix& u, const UpmixFrame& p, float* const* out, int i) {
    const UpmixLayout& layout = *u.layout;
    const double half = (p.center.left - p.center.right) / 2.0, mid = (p.center.left + p.center.right) / 2.0;
    double dl = p.directLeft + half, dr = p.directRight - half;
    const StereoFrame a{p.input.left - mid - dl, p.input.right - mid - dr};
    double surround = 0.0;  // the ambience's scale in each surround pair
    const double share = layout.channels == 3 ? 0.0 : surroundShare(u.soundFrames);
    if (share < 1.0) {
        dl += a.left * (1.0 - share);
        dr += a.right * (1.0 - share);
    }
    if (share > 0.0) {
        surround = (layout.channels == 8 ? kFold : 1.0 / kFold) * u.gain[1];
        if (share < 1.0) surround *= share;
    }
    for (int ch = 0; ch < layout.channels; ++ch) {
        double v = 0.0;
        switch (layout.order[ch]) {
        case Speaker::FrontLeft: v = dl; break;
        case Speaker::FrontRight: v = dr; break;
        case Speaker::Center: v = kFold * (p.center.left + p.center.right) * u.gain[0]; break;
        case Speaker::Lfe: v = p.lfe * u.gain[2]; break;
        case Speaker::BackLeft:
        case Speaker::SideLeft: v = a.left * surround; break;
        case Speaker::BackRight:
        case Speaker::SideRight: v = a.right * surround; break;
        }
        out[ch][i] = float(v / kEngineFullScale);
    }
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
        engineProcessUpmix(*u.engine, *u.window, u.input, n, u.parts);
        float* const chunkOut[kMaxUpmixChannels] = {
            out[0] + first, out[1] + first, out[2] + first,
            u.layout->channels > 3 ? out[3] + first : nullptr, u.layout->channels > 4 ? out[4] + first : nullptr,
            u.layout->channels > 5 ? out[5] + first : nullptr, u.layout->channels > 6 ? out[6] + first : nullptr,
            u.layout->channels > 7 ? out[7] + first : nullptr};
        for (int i = 0; i < n; ++i) {
            if (u.rampLeft > 0) {
                const bool last = --u.rampLeft == 0;
                for (int g = 0; g < 3; ++g) u.gain[g] = last ? u.target[g] : u.gain[g] + u.step[g];
            }
            if (u.silentFrames > 0) {
                --u.silentFrames;
                for (int ch = 0; ch < u.layout->channels; ++ch) chunkOut[ch][i] = 0.0f;
            } else {
                formSpeakers(u, u.parts[i], chunkOut, i);
                if (u.soundFrames < kSurroundFrames) ++u.soundFrames;
            }
        }
    }
}
