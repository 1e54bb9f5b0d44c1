// Bypass as DAWs expect it: the dry input, delayed as much as the effect's
// output, so that switching the effect in and out keeps the track's timing,
// and a crossfade over a level ramp instead of a click. While the effect is
// in (and not fading) its output passes untouched. Plain data, no
// allocation: the plug-in holds it as a member.
#pragma once

#include "effects/level_ramp.h"
#include "engine/engine.h"

constexpr int kBypassChunkFrames = 2048;  // the most frames takeDry and blendDry take at once

struct Bypass {
    LevelRamp dryLevel;  // 0: the effect's output, 1: the dry input
    int delay;           // the effect's latency, frames (at most kEngineLatency)
    int at;              // the ring's next position
    float ring[2][kEngineLatency];
    float dry[2][kBypassChunkFrames];
};

// A new stream (the effect restarts): the ring silent, bypass held on or off.
void resetBypass(Bypass& bypass, int delay, bool on, int rampFrames);

// Fades towards the dry input (on) or the effect (off) from the next frame.
void setBypass(Bypass& bypass, bool on);

// Before the effect runs on a chunk of n <= kBypassChunkFrames frames: keeps
// its dry frames, delay frames late.
void takeDry(Bypass& bypass, const float* left, const float* right, int n);

// After: the effect's output of that chunk, with the dry frames blended in.
void blendDry(Bypass& bypass, float* left, float* right, int n);
