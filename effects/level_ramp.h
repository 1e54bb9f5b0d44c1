// A gain that follows its target in a straight line: when the target
// changes, the gain moves from where it is to the new target in equal steps,
// one per frame, over a fixed number of frames (kLevelRampSeconds), and then
// holds. Linear in the gain (not in dB), so no frame's gain differs from the
// previous frame's by more than |target - gain| / frames. Plain data, no
// allocation: the audio path's smoothing of the Mix effect's levels (the
// gains of effects/parameters.h's levelGain).
#pragma once

constexpr double kLevelRampSeconds = 0.02;

struct LevelRamp {
    double gain;   // the last frame's gain
    double from;   // the gain when the current ramp started
    double to;     // the target
    int done;      // frames of the current ramp so far
    int frames;    // ramp length, >= 1
};

// Frames of a kLevelRampSeconds ramp at sampleRate (at least 1).
int levelRampFrames(int sampleRate);

// Holds gain from now on (a new stream: nothing to ramp from).
void holdLevel(LevelRamp& ramp, double gain, int frames);

// Starts a ramp to target from the current gain, unless it is the target already.
void setLevelTarget(LevelRamp& ramp, double target);

inline bool levelRamping(const LevelRamp& ramp) { return ramp.done < ramp.frames; }

// The next frame's gain.
inline double nextLevel(LevelRamp& ramp) {
    if (ramp.done >= ramp.frames) return ramp.gain;
    ++ramp.done;
    // From the ramp's ends, not by accumulated steps: no drift, and the last
    // frame lands on the target exactly.
    ramp.gain = ramp.done == ramp.frames ? ramp.to
                                         : ramp.from + (ramp.to - ramp.from) * (double(ramp.done) / ramp.frames);
    return ramp.gain;
}
