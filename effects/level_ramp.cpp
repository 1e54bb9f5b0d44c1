/*
 * Starts and holds the gain ramps that nextLevel advances, one call per frame.
 */
#include "effects/level_ramp.h"

#include <cmath>

int levelRampFrames(int sampleRate) {
    const double frames = std::round(kLevelRampSeconds * sampleRate);
    return frames >= 1.0 ? int(frames) : 1;
}

void holdLevel(LevelRamp& ramp, double gain, int frames) { ramp = LevelRamp{gain, gain, gain, frames, frames}; }

void setLevelTarget(LevelRamp& ramp, double target) {
    if (target == ramp.to) return;
    // From the gain reached so far, so a new target mid-ramp makes no jump.
    ramp.from = ramp.gain;
    ramp.to = target;
    ramp.done = 0;
}
