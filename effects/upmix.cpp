#include "effects/upmix.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <new>

#include "audio/float_planar.h"
#include "effects/settings.h"

namespace {

constexpr int kChunk = kFloatChunkFrames;
constexpr int kRampFrames = kHop;  // a level change's glide

// The direct sound in the sides is what one of their channels holds more
// than tan(w pi / 4) = 0.41 times (7.7 dB) louder than the other, per bin.
constexpr double kDirectWidth = 0.5;

// One second-order Butterworth low-pass section (transposed direct form II);
// two in a row are the fourth-order Linkwitz-Riley low pass of the LFE.
struct Biquad {
    double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double z1 = 0, z2 = 0;
};

// Below a fifth of the rate: a cutoff past the Nyquist frequency would make
// the section unstable (its output grows without bound at low rates).
void setLowPass(Biquad& f, double cutoffHz, int sampleRate) {
    const double rate = sampleRate > 0 ? sampleRate : 44100;
    const double w = 2.0 * 3.14159265358979323846 * std::min(cutoffHz, rate / 5.0) / rate;
    const double cw = std::cos(w), alpha = std::sin(w) / std::sqrt(2.0);  // Q = 1/sqrt(2)
    const double a0 = 1.0 + alpha;
    f.b0 = f.b2 = (1.0 - cw) / 2.0 / a0;
    f.b1 = (1.0 - cw) / a0;
    f.a1 = -2.0 * cw / a0;
    f.a2 = (1.0 - alpha) / a0;
}

double filtered(Biquad& f, double x) {
    const double y = f.b0 * x + f.z1;
    f.z1 = f.b1 * x - f.a1 * y + f.z2;
    f.z2 = f.b2 * x - f.a2 * y;
    return y;
}

}  // namespace

struct Upmix {
    EngineOwner centerPass;  // the input's center
    // The sides' direct sound: what is panned hard left, and hard right, in them.
    EngineOwner leftPass;
    EngineOwner rightPass;
    const UpmixLayout* layout = &kLayouts[kDefaultLayout];
    int sampleRate = 0;
    // The levels: the current gains move to the targets over kRampFrames
    // after a change, so that a control moved while playing does not click.
    double gain[3] = {1.0, 1.0, 1.0};    // center, surrounds, LFE
    double target[3] = {1.0, 1.0, 1.0};
    double step[3] = {0.0, 0.0, 0.0};
    int rampLeft = 0;
    Biquad lowPass[2];
    // The center, delayed by the second pass's latency to meet its output.
    StereoFrame centerRing[kEngineLatency];
    int ringPos = 0;
    // Frames still to come out as silence: before the stream's latency the
    // passes' windows already reach its first sound, and the mask's
    // arithmetic leaves traces (1e-19) where the input was silent.
    int silentFrames = kUpmixLatency;
    // Frames of sound since the silence, counted up to where the surrounds
    // are whole (surroundShare).
    int soundFrames = 0;
    StereoFrame input[kChunk], center[kChunk], delayedInput[kChunk], sides[kChunk];
    StereoFrame directLeft[kChunk], directRight[kChunk], delayedSides[kChunk], unused[kChunk];
};

Upmix* upmixCreate() {
    Upmix* upmix = new (std::nothrow) Upmix();
    if (!upmix) return nullptr;
    for (EngineOwner* pass : {&upmix->centerPass, &upmix->leftPass, &upmix->rightPass}) {
        pass->reset(new (std::nothrow) EngineState());
        if (!*pass) {
            delete upmix;
            return nullptr;
        }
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
    engineConfigure(*upmix.centerPass, engineSettingsFor(EffectKind::Center, params, upmix.sampleRate));
    EngineSettings direct;  // the mask at a hard-panned position over the sides
    direct.sampleRate = upmix.sampleRate;
    direct.outputCenter = true;
    direct.width = kDirectWidth;
    direct.position = -1.0;
    engineConfigure(*upmix.leftPass, direct);
    direct.position = 1.0;
    engineConfigure(*upmix.rightPass, direct);
    const double targets[3] = {levelGain(params[ParamCenterLevel]), levelGain(controls.surroundLevelDb),
                               controls.lfe ? 1.0 : 0.0};
    for (int g = 0; g < 3; ++g) {
        upmix.target[g] = targets[g];
        upmix.step[g] = (targets[g] - upmix.gain[g]) / kRampFrames;
    }
    upmix.rampLeft = kRampFrames;
    for (Biquad& f : upmix.lowPass) setLowPass(f, controls.crossoverHz, upmix.sampleRate);
}

bool upmixStart(Upmix& upmix, const UpmixLayout& layout, const EffectParams& params, const UpmixControls& controls,
                int sampleRate) {
    upmix.layout = &layout;
    upmix.sampleRate = sampleRate;
    engineStart(*upmix.centerPass);
    engineStart(*upmix.leftPass);
    engineStart(*upmix.rightPass);
    upmixConfigure(upmix, params, controls);
    for (int g = 0; g < 3; ++g) upmix.gain[g] = upmix.target[g];  // a new stream starts at its levels
    upmix.rampLeft = 0;
    for (Biquad& f : upmix.lowPass) f.z1 = f.z2 = 0.0;
    for (StereoFrame& frame : upmix.centerRing) frame = StereoFrame{0.0, 0.0};
    upmix.ringPos = 0;
    upmix.silentFrames = kUpmixLatency;
    upmix.soundFrames = 0;
    return engineReserveBlocks(*upmix.centerPass, kFloatStreamBlocks) &&
           engineReserveBlocks(*upmix.leftPass, kFloatStreamBlocks) &&
           engineReserveBlocks(*upmix.rightPass, kFloatStreamBlocks);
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

// The speakers' samples of one frame (engine scale), from the center c, the
// direct sound d and the ambience a of the same frame (docs/upmix.md).
void formSpeakers(const Upmix& u, const StereoFrame& c, const StereoFrame& s, const StereoFrame& a, double lfe,
                  float* const* out, int i) {
    const UpmixLayout& layout = *u.layout;
    const double half = (c.left - c.right) / 2.0;
    double dl = s.left - a.left + half, dr = s.right - a.right - half;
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
        case Speaker::Center: v = kFold * (c.left + c.right) * u.gain[0]; break;
        case Speaker::Lfe: v = lfe * u.gain[2]; break;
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
    for (int first = 0; first < numFrames; first += kChunk) {
        const int n = numFrames - first < kChunk ? numFrames - first : kChunk;
        for (int i = 0; i < n; ++i)
            u.input[i] = StereoFrame{usableOrZero(inLeft[first + i]) * kEngineFullScale,
                                     usableOrZero(inRight[first + i]) * kEngineFullScale};
        engineProcessDelayed(*u.centerPass, u.input, n, u.center, u.delayedInput);
        engineSidesFromCenter(u.delayedInput, u.center, u.sides, n);
        engineProcessDelayed(*u.leftPass, u.sides, n, u.directLeft, u.delayedSides);
        engineProcessDelayed(*u.rightPass, u.sides, n, u.directRight, u.unused);
        float* const chunkOut[kMaxUpmixChannels] = {
            out[0] + first, out[1] + first, out[2] + first,
            u.layout->channels > 3 ? out[3] + first : nullptr, u.layout->channels > 4 ? out[4] + first : nullptr,
            u.layout->channels > 5 ? out[5] + first : nullptr, u.layout->channels > 6 ? out[6] + first : nullptr,
            u.layout->channels > 7 ? out[7] + first : nullptr};
        for (int i = 0; i < n; ++i) {
            StereoFrame& slot = u.centerRing[u.ringPos];
            const StereoFrame c = slot;  // the center of the frame delayedSides[i] belongs to
            slot = u.center[i];
            u.ringPos = u.ringPos + 1 == kEngineLatency ? 0 : u.ringPos + 1;
            const StereoFrame& s = u.delayedSides[i];
            const double mono = ((c.left + s.left) + (c.right + s.right)) / 2.0;
            const double lfe = filtered(u.lowPass[1], filtered(u.lowPass[0], mono));
            const StereoFrame& dl = u.directLeft[i];
            const StereoFrame& dr = u.directRight[i];
            const StereoFrame a{s.left - dl.left - dr.left, s.right - dl.right - dr.right};
            if (u.rampLeft > 0) {
                const bool last = --u.rampLeft == 0;
                for (int g = 0; g < 3; ++g) u.gain[g] = last ? u.target[g] : u.gain[g] + u.step[g];
            }
            if (u.silentFrames > 0) {
                --u.silentFrames;
                for (int ch = 0; ch < u.layout->channels; ++ch) chunkOut[ch][i] = 0.0f;
            } else {
                formSpeakers(u, c, s, a, lfe, chunkOut, i);
                if (u.soundFrames < kSurroundFrames) ++u.soundFrames;
            }
        }
    }
}
