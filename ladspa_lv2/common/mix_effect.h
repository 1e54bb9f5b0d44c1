// The Mix effect's audio path: the engine runs in center mode, and its center
// and the input of the same delay (engineProcessDelayed) are mixed at the
// two levels (engineMix), so both parts come from the same windows. Levels
// follow their controls through a LevelRamp per part; the bass mode and its
// cutoff are engine settings, set when they change, in effect from the next
// window. No allocation: the work areas are members.
#pragma once

#include "audio/stereo_frame.h"
#include "effects/parameters.h"
#include "engine/engine.h"
#include "ladspa_lv2/common/level_ramp.h"

struct MixEffect {
    LevelRamp center;
    LevelRamp sides;
    int rampFrames;
    bool levelsKnown;  // false until the first run after activation: its levels apply at once
    double centerDb;   // the control values the ramps' targets came from
    double sidesDb;
    StereoFrame input[kFloatChunkFrames];  // the host's input, then the mix
    StereoFrame centerPart[kFloatChunkFrames];
    StereoFrame delayedInput[kFloatChunkFrames];
};

// At activation, after engineStart: a new stream at the given rate.
void startMix(MixEffect& mix, int sampleRate);

// numFrames frames of audio, kEngineLatency late (silence until then), at
// the parameters of the controls (held in range, heldInRange).
void runMix(MixEffect& mix, EngineState& engine, const EffectParams& controls, const FloatAudio& audio,
            int numFrames);
