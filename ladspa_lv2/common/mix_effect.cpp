/*
 * Mixes the engine's center with the equally delayed input, chunk by chunk. A run first brings the
 * engine settings and both ramp targets up to date, then passes each chunk through the work areas.
 * startMix must come first, as it sets the ramp length the levels use.
 */
#include "ladspa_lv2/common/mix_effect.h"

#include <cmath>

#include "audio/float_planar.h"
#include "effects/settings.h"

namespace {

// Sets the bass mode and cutoff if the controls differ from the engine's.
void applyBassControls(EngineState& engine, const EffectParams& controls) {
    const EngineSettings& now = engineCurrentSettings(engine);
    // The engine's own rate is passed back in, so a difference can only come from the controls.
    const EngineSettings settings = engineSettingsFor(EffectKind::Mix, controls, now.sampleRate);
    if (!sameSettings(now, settings)) engineConfigure(engine, settings);
}

// A new target when the control moved.
void followLevel(LevelRamp& ramp, double& lastDb, double db, bool known, int rampFrames) {
    if (known && db == lastDb) return;
    const double gain = levelGain(db);
    lastDb = db;
    if (known) {
        setLevelTarget(ramp, gain);
    } else {
        // The first level of a stream applies at once; a ramp here would fade from the 1.0 that
        // startMix set.
        holdLevel(ramp, gain, rampFrames);
    }
}

// The chunk's mix into mix.input: frame by frame while a level moves, then
// at the held levels in one call.
void mixChunk(MixEffect& mix, int n) {
    // The loop runs while either ramp moves; a finished one keeps returning its held gain. With 3
    // ramp frames left and n = 8, i stops at 3 and the call below mixes the other 5.
    int i = 0;
    for (; i < n && (levelRamping(mix.center) || levelRamping(mix.sides)); ++i) {
        const double centerGain = nextLevel(mix.center), sidesGain = nextLevel(mix.sides);
        engineMix(&mix.delayedInput[i], &mix.centerPart[i], &mix.input[i], 1, centerGain, sidesGain);
    }
    engineMix(mix.delayedInput + i, mix.centerPart + i, mix.input + i, n - i, mix.center.gain, mix.sides.gain);
}

}  // namespace

void startMix(MixEffect& mix, int sampleRate) {
    mix.rampFrames = levelRampFrames(sampleRate);
    mix.levelsKnown = false;
    mix.centerDb = mix.sidesDb = NAN;
    holdLevel(mix.center, 1.0, mix.rampFrames);
    holdLevel(mix.sides, 1.0, mix.rampFrames);
}

void runMix(MixEffect& mix, EngineState& engine, const EffectParams& controls, const FloatAudio& audio,
            int numFrames) {
    applyBassControls(engine, controls);
    followLevel(mix.center, mix.centerDb, controls[ParamCenterLevel], mix.levelsKnown, mix.rampFrames);
    followLevel(mix.sides, mix.sidesDb, controls[ParamSidesLevel], mix.levelsKnown, mix.rampFrames);
    mix.levelsKnown = true;
    for (int first = 0; first < numFrames; first += kFloatChunkFrames) {
        const int n = numFrames - first < kFloatChunkFrames ? numFrames - first : kFloatChunkFrames;
        const FloatIo io{audio, first};
        io.read(0, mix.input, n);
        // The engine must take mix.input before mixChunk overwrites it with the result.
        engineProcessDelayed(engine, mix.input, n, mix.centerPart, mix.delayedInput);
        mixChunk(mix, n);
        io.write(0, mix.input, n);
    }
}
