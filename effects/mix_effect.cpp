/*
 * Runs the engine over a stream in chunks of at most kFloatChunkFrames and mixes its center with
 * the equally delayed input at two ramped gains. Each run first compares the parameters with the
 * engine's settings and with the last levels seen, then processes its chunks, so parameters take
 * hold once per run and not per chunk. The ramps live in MixEffect and carry on from one chunk or
 * run to the next.
 */
#include "effects/mix_effect.h"

#include <algorithm>
#include <cmath>

#include "effects/settings.h"

namespace {

// Sets the engine's settings if the parameters' differ from them.
void applyEngineParams(EngineState& engine, const EffectParams& params) {
    const EngineSettings& now = engineCurrentSettings(engine);
    const EngineSettings settings = engineSettingsFor(EffectKind::Mix, params, now.sampleRate);
    // Configures only on a real difference, since this is reached on every run.
    if (!sameSettings(now, settings)) engineConfigure(engine, settings);
}

// A new target when the parameter moved.
void followLevel(LevelRamp& ramp, double& lastDb, double db, bool known, int rampFrames) {
    // The stored dB value is compared, not the gain, so levelGain is computed only when a level
    // moves.
    if (known && db == lastDb) return;
    const double gain = levelGain(db);
    lastDb = db;
    if (known) {
        setLevelTarget(ramp, gain);
    } else {
        holdLevel(ramp, gain, rampFrames);
    }
}

void followLevels(MixEffect& mix, EngineState& engine, const EffectParams& params) {
    applyEngineParams(engine, params);
    followLevel(mix.center, mix.centerDb, params[ParamCenterLevel], mix.levelsKnown, mix.rampFrames);
    followLevel(mix.sides, mix.sidesDb, params[ParamSidesLevel], mix.levelsKnown, mix.rampFrames);
    mix.levelsKnown = true;
}

// n frames of the mix into out: frame by frame while a level moves, then at
// the held levels in one call.
void mixChunk(MixEffect& mix, StereoFrame* out, int n) {
    int i = 0;
    // Goes on until both ramps are done: with 300 frames left on one and 100 on the other, 300
    // single-frame mixes run, the finished ramp just repeating its gain.
    for (; i < n && (levelRamping(mix.center) || levelRamping(mix.sides)); ++i) {
        const double centerGain = nextLevel(mix.center), sidesGain = nextLevel(mix.sides);
        engineMix(&mix.delayedInput[i], &mix.centerPart[i], &out[i], 1, centerGain, sidesGain);
    }
    engineMix(mix.delayedInput + i, mix.centerPart + i, out + i, n - i, mix.center.gain, mix.sides.gain);
}

}  // namespace

void startMix(MixEffect& mix, int sampleRate) {
    mix.rampFrames = levelRampFrames(sampleRate);
    mix.levelsKnown = false;
    // NaN equals no level, so no stale value can pass for the current one.
    mix.centerDb = mix.sidesDb = NAN;
    holdLevel(mix.center, 1.0, mix.rampFrames);
    holdLevel(mix.sides, 1.0, mix.rampFrames);
}

void holdMixLevel(MixEffect& mix, ParamId id, double db) {
    if (id != ParamCenterLevel && id != ParamSidesLevel) return;
    LevelRamp& ramp = id == ParamCenterLevel ? mix.center : mix.sides;
    (id == ParamCenterLevel ? mix.centerDb : mix.sidesDb) = db;
    // With the dB value stored as well, the next followLevel sees no change and starts no glide.
    holdLevel(ramp, levelGain(db), mix.rampFrames);
}

void runMix(MixEffect& mix, EngineState& engine, const EffectParams& params, const FloatAudio& audio,
            int numFrames) {
    followLevels(mix, engine, params);
    for (int first = 0; first < numFrames; first += kFloatChunkFrames) {
        const int n = numFrames - first < kFloatChunkFrames ? numFrames - first : kFloatChunkFrames;
        const FloatIo io{audio, first};
        io.read(0, mix.input, n);
        engineProcessDelayed(engine, mix.input, n, mix.centerPart, mix.delayedInput);
        // mix.input can take the result because the mix reads only centerPart and delayedInput.
        mixChunk(mix, mix.input, n);
        io.write(0, mix.input, n);
    }
}

void runMixFrames(MixEffect& mix, EngineState& engine, const EffectParams& params, const StereoFrame* in,
                  StereoFrame* out, int numFrames) {
    followLevels(mix, engine, params);
    for (int first = 0; first < numFrames; first += kFloatChunkFrames) {
        const int n = std::min(numFrames - first, kFloatChunkFrames);
        engineProcessDelayed(engine, in + first, n, mix.centerPart, mix.delayedInput);
        // The engine has already read this chunk of in, so writing out over it is harmless when
        // both are the same buffer.
        mixChunk(mix, out + first, n);
    }
}
