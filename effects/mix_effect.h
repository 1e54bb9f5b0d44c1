// The Mix effect's audio path: the engine runs in center mode, and its center
// and the input of the same delay (engineProcessDelayed) are mixed at the
// two levels (engineMix), so both parts come from the same windows. Levels
// follow their parameters through a LevelRamp per part; the bass mode, its
// cutoff and the mask are engine settings, set when they change, in effect
// from the next window. No allocation: the work areas are members.
#pragma once

#include "audio/float_planar.h"
#include "audio/stereo_frame.h"
#include "effects/level_ramp.h"
#include "effects/parameters.h"
#include "engine/engine.h"

struct MixEffect {
    LevelRamp center;
    LevelRamp sides;
    int rampFrames;
    bool levelsKnown;  // false until the first run after a start: its levels apply at once
    double centerDb;   // the values the ramps' targets came from
    double sidesDb;
    StereoFrame input[kFloatChunkFrames];  // the host's input, then the mix
    StereoFrame centerPart[kFloatChunkFrames];
    StereoFrame delayedInput[kFloatChunkFrames];
};

// After engineStart: a new stream at the given rate.
void startMix(MixEffect& mix, int sampleRate);

// A level from now on without a glide (ParamCenterLevel or ParamSidesLevel).
void holdMixLevel(MixEffect& mix, ParamId id, double db);

// numFrames frames of audio, kEngineLatency late (silence until then), at
// the parameters (held in range, heldInRange).
void runMix(MixEffect& mix, EngineState& engine, const EffectParams& params, const FloatAudio& audio,
            int numFrames);

// The same on engine-scale frames; out may be in.
void runMixFrames(MixEffect& mix, EngineState& engine, const EffectParams& params, const StereoFrame* in,
                  StereoFrame* out, int numFrames);
